#include "cli/CommandLine.h"

#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

std::string Show(const std::u16string& text) {
    return Utf16ToUtf8(text);
}

Format ParseFormat(const std::u16string& value) {
    if (value == u"list") return Format::List;
    if (value == u"summary") return Format::Summary;
    if (value == u"arp") return Format::Arp;
    if (value == u"router") return Format::Router;
    if (value == u"ethers") return Format::Ethers;
    if (value == u"dnsmasq") return Format::Dnsmasq;
    if (value == u"ip-neigh") return Format::IpNeigh;
    throw UsageError("unknown format \"" + Show(value) +
                     "\" (list, summary, arp, router, ethers, dnsmasq or ip-neigh)");
}

Order ParseOrder(const std::u16string& value) {
    if (value == u"text") return Order::Text;
    if (value == u"ip") return Order::Ip;
    throw UsageError("unknown sort order \"" + Show(value) + "\"");
}

unsigned ParseCodePage(const std::u16string& value) {
    const bool digitsOnly = !value.empty() && value.size() <= 5 &&
                            value.find_first_not_of(u"0123456789") == std::u16string::npos;
    unsigned number = 0;
    if (digitsOnly) {
        for (char16_t c : value) number = number * 10 + static_cast<unsigned>(c - u'0');
    }
    if (!digitsOnly || number == 0 || number > 65535 || !IsKnownCodePage(number)) {
        throw UsageError("unknown code page \"" + Show(value) + "\"");
    }
    return number;
}

// A Linux interface name, which lands in a shell script: 1 to 15 letters,
// digits, ".", "_" and "-", and neither "." nor "..".
std::u16string ParseInterfaceName(const std::u16string& value) {
    const bool fits = !value.empty() && value.size() <= 15 && value != u"." && value != u".." &&
                      value.find_first_not_of(
                          u"abcdefghijklmnopqrstuvwxyz"
                          u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                          u"0123456789._-") == std::u16string::npos;
    if (!fits) {
        throw UsageError("invalid interface name \"" + Show(value) +
                         "\" (1 to 15 letters, digits, \".\", \"_\" and \"-\")");
    }
    return value;
}

// Splits "--name=value" into its two parts; other arguments stay whole.
bool SplitInlineValue(const std::u16string& arg, std::u16string& name, std::u16string& value) {
    const size_t equals = arg.find(u'=');
    if (arg.compare(0, 2, u"--") != 0 || equals == std::u16string::npos) return false;
    value = arg.substr(equals + 1);
    name = arg.substr(0, equals);  // last: `name` may be `arg` itself
    return true;
}

}  // namespace

Options ParseCommandLine(const std::vector<std::u16string>& args) {
    Options options;
    std::vector<std::u16string> files;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::u16string arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != u'-' || arg == u"-") {
            files.push_back(arg);
            continue;
        }
        std::u16string inlineValue;
        const bool hasInlineValue = SplitInlineValue(arg, arg, inlineValue);
        auto value = [&]() -> std::u16string {
            if (hasInlineValue) return inlineValue;
            if (i + 1 >= args.size()) throw UsageError(Show(arg) + " needs a value");
            return args[++i];
        };
        if ((arg == u"--help" || arg == u"--version") && !hasInlineValue) {
            // The first of the two wins; the rest of the line must still be sound.
            if (options.action == Action::Convert) {
                options.action = arg == u"--help" ? Action::Help : Action::Version;
            }
        } else if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--format") {
            options.format = ParseFormat(value());
        } else if (arg == u"--sort") {
            options.order = ParseOrder(value());
        } else if (arg == u"--codepage") {
            options.codePage = ParseCodePage(value());
        } else if (arg == u"--interface") {
            options.interfaceName = ParseInterfaceName(value());
        } else if (arg == u"--check" && !hasInlineValue) {
            options.check = true;
        } else if (arg == u"-o") {
            options.outputPath = value();
            if (options.outputPath.empty()) throw UsageError("-o needs a file name");
            options.toFile = options.outputPath != u"-";
            if (!options.toFile) options.outputPath.clear();
        } else {
            throw UsageError("unknown option \"" + Show(args[i]) + "\"");
        }
    }
    if (options.action != Action::Convert) return options;
    if (files.size() != 1) {
        throw UsageError(files.empty() ? "no workstation file given"
                                       : "more than one workstation file given");
    }
    options.inputPath = files.front();
    const bool script = options.format == Format::IpNeigh;
    if (script && options.interfaceName.empty()) {
        throw UsageError("--format ip-neigh needs --interface NAME");
    }
    if (!script && !options.interfaceName.empty()) {
        throw UsageError("--interface is for --format ip-neigh only");
    }
    return options;
}

const char* UsageText() {
    return "usage: wksbind-cli [--format list|summary|arp|router|ethers|dnsmasq|ip-neigh]\n"
           "                   [--interface NAME] [--sort text|ip] [--codepage N] [--check]\n"
           "                   [-o FILE] WKS_INI\n"
           "\n"
           "Reads the workstation file WKS_INI (\"-\": standard input) and writes one\n"
           "output text, with the same bytes as the window's save, to standard output\n"
           "or to FILE.\n"
           "\n"
           "  --format list     the binding lines (\"IP MAC\")\n"
           "  --format summary  the summary line of the read (no line for no binding)\n"
           "  --format arp      the arp -s batch (default)\n"
           "  --format router   the router's MAC-binding list\n"
           "  --format ethers   /etc/ethers lines for a Linux gateway (arp -f, dnsmasq)\n"
           "  --format dnsmasq  dnsmasq dhcp-host lines: each workstation keeps its address\n"
           "  --format ip-neigh a shell script of permanent neighbour entries\n"
           "  --interface NAME  the gateway's interface on the workstations' network,\n"
           "                    needed with ip-neigh and only there\n"
           "  --sort text       the order of the window's sorted list\n"
           "  --sort ip         by IPv4 address; other IP texts last, in file order\n"
           "  --codepage N      code page standing for the system's ANSI code page,\n"
           "                    for reading files without a mark and for the output\n"
           "  --check           also report doubtful binding lines on standard error\n"
           "  -o FILE           save to FILE (replaced in one step) instead; \"-o -\" is\n"
           "                    standard output\n"
           "  --help, --version\n"
           "\n"
           "--name=value works as well as --name value; -- ends the options (for a\n"
           "file whose name begins with -).\n"
           "\n"
           "ethers, dnsmasq and ip-neigh write ASCII with LF line ends and only sound\n"
           "bindings (dotted IPv4, six hexadecimal groups, no IP or MAC bound twice);\n"
           "each binding left out is reported on standard error.\n"
           "\n"
           "Messages go to a console as text; to a file or a pipe in the console's\n"
           "code page (Windows; the ANSI code page without a console) or in the\n"
           "locale's character set (Linux).\n"
           "\n"
           "Exit status: 0 done, 1 failure, 2 usage error, 3 --check found problems\n"
           "or bindings were left out.\n";
}

std::string VersionText() {
    return std::string("wksbind-cli ") + WKSBIND_VERSION + "\n";
}

bool IsKnownCodePage(unsigned codePage) {
    return platform::IsSupportedCodePage(codePage);
}

}  // namespace wksbind::cli
