// The files a Linux gateway reads to hold every workstation's MAC address:
// /etc/ethers, dnsmasq's dhcp-host lines, and an `ip neigh` script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cli/BindingChecks.h"
#include "cli/CommandLine.h"

namespace wksbind::cli {

// The protocol number that marks the neighbour entries of wksbind-cli's own
// (--apply, and the ip-neigh script): `ip neigh show proto 205`.
constexpr unsigned kNeighbourProtocol = 205;

// Which bindings a gateway may take.
struct GatewaySelection {
    // Per binding: a dotted IPv4 address and six hexadecimal groups, made of
    // a section name of twelve digits, that may name a workstation
    // (UnsoundIpText, PartialMacText and UnsoundMacText find nothing), and
    // neither text bound to another (MAC texts compared ignoring case).
    std::vector<bool> sound;
    // The bindings left out, in the words of --check, in the order of their
    // first binding: "binding N: " and the first of its problems, or one
    // line for each conflict, "bindings N, M: " and the conflict. The
    // bindings left out are those not sound.
    Lines leftOut;
    // For each sound binding, the first sound binding equal to it (MAC texts
    // compared ignoring case), as FirstOfEqualBindings gives it: found by
    // the same grouping as the conflicts. Empty when no two are equal, and
    // unless asked for.
    BindingNumbers firstOfEqual;
};

// The conflicts that --check named already (texts compared exactly), so that
// a gateway's report does not name them again.
class ToldConflicts {
  public:
    ToldConflicts() = default;
    explicit ToldConflicts(const std::vector<BindingConflict>& conflicts);
    // Whether one conflict of that kind named every one of the bindings `leftOut`.
    bool Cover(bool byIp, const std::vector<std::uint32_t>& leftOut) const;

  private:
    // Each binding named, with the number of its conflict.
    std::unordered_map<std::uint32_t, std::uint32_t> byIp_, byMac_;
};

// A conflict that `told` covers makes no line of `leftOut`; its bindings
// are left out all the same. `firstOfEqual` is found only for a file
// (`forFile`): --apply needs none.
GatewaySelection SelectForGateway(const BindingTable& bindings, const ToldConflicts& told = {},
                                  bool forFile = false);

// True for the formats of this file: ethers, dnsmasq and ip-neigh.
bool IsGatewayFormat(Format format);

// The file's bytes: plain ASCII, each line ended by LF. One line for each
// sound binding of `order` (binding numbers), the MAC address in lower case
// joined by ":"; a binding equal to one already written is written once.
// The ip-neigh script begins with "#!/bin/sh" and "set -e" and names
// `interfaceName` (ASCII, validated by the command line); it makes the
// interface's table what --apply makes it (nothing when no binding is sound).
// The bytes go to `write` in pieces as they are made. `firstOfEqual`, when
// given, is SelectForGateway's (else the equal bindings are found anew).
void WriteGatewayFile(Format format, const BindingTable& bindings, const BindingNumbers& order,
                      const std::vector<bool>& sound, std::string_view interfaceName,
                      const std::function<void(std::string_view bytes)>& write,
                      const BindingNumbers* firstOfEqual = nullptr);

// The same bytes at once.
std::string BuildGatewayFile(Format format, const BindingTable& bindings,
                             const BindingNumbers& order, const std::vector<bool>& sound,
                             std::string_view interfaceName);

}  // namespace wksbind::cli
