// The command line of wksbind-cli:
//   wksbind-cli [--format list|summary|arp|router|ethers|dnsmasq|ip-neigh]
//               [--interface NAME] [--gateway IP=MAC] [--sort text|ip]
//               [--codepage N] [--check] [-o FILE] WKS_INI
//   wksbind-cli --apply IFACE [--watch [--no-spoof-report | --defend]]
//               [--codepage N] [--check] WKS_INI
//   wksbind-cli --remove IFACE                                  (Linux only)
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace wksbind::cli {

enum class Format { List, Summary, Arp, Router, Ethers, Dnsmasq, IpNeigh };
enum class Order { File, Text, Ip };
enum class Action { Convert, Apply, Remove, Help, Version };

struct Options {
    Action action = Action::Convert;
    Format format = Format::Arp;
    Order order = Order::File;
    unsigned codePage = 0;  // 0: the system's ANSI code page
    bool check = false;
    bool toFile = false;  // false: standard output (also for "-o -")
    std::u16string outputPath;
    std::u16string inputPath;      // "-": standard input
    std::u16string interfaceName;  // --interface for ip-neigh; --apply's, --remove's IFACE
    bool watch = false;            // --watch, with --apply
    bool spoofReport = true;       // false: --no-spoof-report, with --watch
    bool defend = false;           // --defend, with --watch
    // --gateway IP=MAC, for --format arp: "IP MAC", the MAC's groups joined
    // by "-" (its letters as given); empty without it.
    std::u16string gatewayBinding;
};

// A command line that does not follow the usage; what() says why (UTF-8, in
// the chosen language).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the arguments behind the program name. Every option must be known
// and well formed; --help and --version (the first one given) then need no
// workstation file, anything else exactly one. Raises UsageError.
Options ParseCommandLine(const std::vector<std::u16string>& args);

// The usage text in the chosen language, ending in a line feed.
std::u16string UsageText();

// "wksbind-cli <version>", ending in a line feed.
std::string VersionText();

// True when the system can convert with `codePage` (Windows: IsValidCodePage;
// elsewhere: iconv knows its character set).
bool IsKnownCodePage(unsigned codePage);

}  // namespace wksbind::cli
