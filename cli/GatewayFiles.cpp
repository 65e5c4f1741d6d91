#include "cli/GatewayFiles.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>

#include "logic/BindingConflicts.h"

namespace wksbind::cli {
namespace {

void AppendGatewayLine(Format format, const BindingTable& bindings, size_t i, std::string& out) {
    constexpr std::string_view kDnsmasq = "dhcp-host=";
    char line[64];
    char* at = line;
    const auto mac = [&](char separator) {
        bindings.MacAscii(i, separator, true, at);
        at += 17;
    };
    const auto address = [&] { at += bindings.AddressAscii(i, at); };
    switch (format) {
        case Format::Ethers:
            mac(':');
            *at++ = ' ';
            address();
            break;
        case Format::Dnsmasq:
            at = std::copy(kDnsmasq.begin(), kDnsmasq.end(), at);
            mac(':');
            *at++ = ',';
            address();
            break;
        default:
            address();
            *at++ = ' ';
            mac(':');
            break;
    }
    *at++ = '\n';
    out.append(line, static_cast<size_t>(at - line));
}

// The ip-neigh script: the bindings go in a here-document; awk compares them
// with the interface's subnets and table (as --apply does) and writes the
// commands for one `ip -batch`: its own stale entries deleted, every binding
// that fits and is not held yet set, marked with the protocol of
// wksbind-cli's entries. A binding held by another program's permanent
// entry (permanent or NOARP: the table is read with `nud all`, without which
// `ip neigh show` hides NOARP entries), or not on one of the interface's
// subnets (or one of its own, network or broadcast addresses), is left out;
// when no binding fits, nothing is changed.
//
// It runs under dash, bash and busybox sh, with mawk, gawk and busybox awk
// (which may lack `^`). Each step is a command of its own, through files
// rather than pipes, so that `set -e` ends the script at the first that
// fails, with the failing program's message and a status other than 0.
constexpr char kScriptHead[] = "#!/bin/sh\nset -e\n";
constexpr char kScriptBody[] =
    "ip link show dev \"$dev\" >/dev/null\n"
    "work=$(mktemp -d)\n"
    "trap 'rm -rf \"$work\"' EXIT\n"
    "ip -N -4 -o addr show dev \"$dev\" >\"$work/table\"\n"
    "ip -N -4 neigh show dev \"$dev\" nud all >>\"$work/table\"\n"
    "awk -v dev=\"$dev\" -v mark=\"$mark\" '\n"
    "function number(a, p) { split(a, p, \".\"); return ((p[1] * 256 + p[2]) * 256 + p[3]) * 256 "
    "+ p[4] }\n"
    "function addresses(prefix, n) { for (n = 1; prefix < 32; ++prefix) n *= 2; return n }\n"
    "function fits(x, s, base, on) {\n"
    "    for (s = 1; s <= subnets; ++s) if (x == addr[s]) return 0\n"
    "    for (s = 1; s <= subnets; ++s) {\n"
    "        base = int(addr[s] / size[s]) * size[s]\n"
    "        if (x < base || x >= base + size[s]) continue\n"
    "        on = 1\n"
    "        if (size[s] >= 4 && (x == base || x == base + size[s] - 1)) return 0\n"
    "    }\n"
    "    return on\n"
    "}\n"
    "function on(x, s, base) {\n"
    "    for (s = 1; s <= subnets; ++s) {\n"
    "        base = int(addr[s] / size[s]) * size[s]\n"
    "        if (x >= base && x < base + size[s]) return 1\n"
    "    }\n"
    "    return 0\n"
    "}\n"
    "FNR == NR { mac[$1] = $2; order[++count] = $1; next }\n"
    "$3 == \"inet\" { split($4, a, \"/\"); addr[++subnets] = number(a[1]); "
    "size[subnets] = addresses(a[2] + 0); next }\n"
    "$0 ~ (\" proto \" mark \"( |$)\") { own[$1]; if (/ PERMANENT( |$)/) held[$1] = $3; next }\n"
    "/ (PERMANENT|NOARP)( |$)/ { fixed[$1] }\n"
    "END {\n"
    "    for (i = 1; i <= count; ++i) if (!(order[i] in fixed) && fits(number(order[i]))) "
    "keep[order[i]] = ++kept\n"
    "    for (ip in own) if (!(ip in keep) && (kept || !on(number(ip)))) print \"neigh del \" ip "
    "\" dev \" dev\n"
    "    for (i = 1; i <= count; ++i) if (order[i] in keep && held[order[i]] != mac[order[i]]) "
    "print \"neigh replace \" order[i] \" lladdr \" mac[order[i]] \" nud permanent dev \" dev "
    "\" protocol \" mark\n"
    "}' - \"$work/table\" >\"$work/commands\" <<'BINDINGS'\n";
constexpr char kScriptEnd[] =
    "BINDINGS\n"
    "if [ -s \"$work/commands\" ]; then ip -batch \"$work/commands\"; fi\n";

// A conflict's line names its first partners only: a text bound to
// thousands of others would otherwise make a line of them all.
constexpr size_t kPartnersShown = 10;

// The file is handed on in pieces of about this size.
constexpr size_t kPieceSize = 65536;

}  // namespace

ToldConflicts::ToldConflicts(const std::vector<BindingConflict>& conflicts) {
    for (std::uint32_t c = 0; c < conflicts.size(); ++c) {
        auto& named = conflicts[c].byIp ? byIp_ : byMac_;
        for (std::uint32_t i : conflicts[c].members) named.emplace(i, c);
    }
}

bool ToldConflicts::Cover(bool byIp, const std::vector<std::uint32_t>& leftOut) const {
    const auto& named = byIp ? byIp_ : byMac_;
    std::optional<std::uint32_t> conflict;
    for (std::uint32_t i : leftOut) {
        const auto found = named.find(i);
        if (found == named.end() || (conflict && *conflict != found->second)) return false;
        conflict = found->second;
    }
    return conflict.has_value();
}

GatewaySelection SelectForGateway(const BindingTable& bindings, const ToldConflicts& told,
                                  bool forFile) {
    GatewaySelection selection;
    selection.sound.assign(bindings.size(), false);
    std::map<size_t, std::u16string> problem;  // each line by its first binding
    BindingNumbers wellFormed;
    wellFormed.reserve(bindings.size());
    for (std::uint32_t i = 0; i < bindings.size(); ++i) {
        std::u16string unsoundIp, partialMac, unsoundMac;
        if (!bindings.Address(i)) {
            problem[i] = AboutBinding(i + 1, NotDottedIpv4Text(bindings.IpText(i)));
        } else if (!(unsoundIp = UnsoundIpText(bindings, i)).empty()) {
            problem[i] = AboutBinding(i + 1, unsoundIp);
        } else if (!bindings.HasMacNumber(i)) {
            problem[i] = AboutBinding(i + 1, NotMacText(bindings.MacText(i)));
        } else if (!(partialMac = PartialMacText(bindings, i)).empty()) {
            problem[i] = AboutBinding(i + 1, partialMac);
        } else if (!(unsoundMac = UnsoundMacText(bindings, i)).empty()) {
            problem[i] = AboutBinding(i + 1, unsoundMac);
        } else {
            wellFormed.push_back(i);
            selection.sound[i] = true;
        }
    }
    // A conflict makes one line for the bindings it leaves out (those no
    // conflict before it left out), at the place of the first.
    for (const bool byIp : {true, false}) {
        for (const BindingConflict& conflict :
             FindConflicts(bindings, wellFormed, byIp, MacCase::Ignored,
                           byIp && forFile ? &selection.firstOfEqual : nullptr)) {
            std::vector<std::uint32_t> leftOut;
            for (std::uint32_t i : conflict.members) {
                if (selection.sound[i]) leftOut.push_back(i);
                selection.sound[i] = false;
            }
            if (leftOut.empty() || told.Cover(byIp, leftOut)) continue;
            problem[leftOut.front()] =
                AboutBindings(leftOut, ConflictText(conflict, bindings, kPartnersShown));
        }
    }
    for (auto& [index, line] : problem) selection.leftOut.push_back(std::move(line));
    return selection;
}

bool IsGatewayFormat(Format format) {
    return format == Format::Ethers || format == Format::Dnsmasq || format == Format::IpNeigh;
}

void WriteGatewayFile(Format format, const BindingTable& bindings, const BindingNumbers& order,
                      const std::vector<bool>& sound, std::string_view interfaceName,
                      const std::function<void(std::string_view bytes)>& write,
                      const BindingNumbers* firstOfEqual) {
    const bool any =
        std::any_of(order.begin(), order.end(), [&](std::uint32_t i) { return sound[i]; });
    std::string bytes;
    if (format == Format::IpNeigh) {
        bytes = kScriptHead;
        if (any) {
            bytes += "dev=" + std::string(interfaceName) +
                     " mark=" + std::to_string(kNeighbourProtocol) + "\n" + kScriptBody;
        }
    }
    if (any) {
        // Bindings equal but for the case of the MAC's letters make the same line.
        BindingNumbers found;
        if (!firstOfEqual) {
            BindingNumbers soundOnes;
            for (std::uint32_t i = 0; i < bindings.size(); ++i) {
                if (sound[i]) soundOnes.push_back(i);
            }
            found = FirstOfEqualBindings(bindings, soundOnes, MacCase::Ignored);
            firstOfEqual = &found;
        }
        const BindingNumbers& first = *firstOfEqual;
        std::vector<bool> written(first.empty() ? 0 : bindings.size(), false);
        for (std::uint32_t i : order) {
            if (!sound[i]) continue;
            if (!first.empty()) {
                if (written[first[i]]) continue;
                written[first[i]] = true;
            }
            AppendGatewayLine(format, bindings, i, bytes);
            if (bytes.size() >= kPieceSize) {
                write(bytes);
                bytes.clear();
            }
        }
        if (format == Format::IpNeigh) bytes += kScriptEnd;
    }
    if (!bytes.empty()) write(bytes);
}

std::string BuildGatewayFile(Format format, const BindingTable& bindings,
                             const BindingNumbers& order, const std::vector<bool>& sound,
                             std::string_view interfaceName) {
    std::string bytes;
    WriteGatewayFile(format, bindings, order, sound, interfaceName,
                     [&](std::string_view piece) { bytes += piece; });
    return bytes;
}

}  // namespace wksbind::cli
