#include "cli/GatewayFiles.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace wksbind::cli {
namespace {

// A sound text as ASCII bytes; a MAC text in lower case, joined by ":".
std::string Ascii(const std::u16string& text, bool mac) {
    std::string bytes(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        char c = static_cast<char>(text[i]);
        if (mac && c == '-') c = ':';
        if (mac && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        bytes[i] = c;
    }
    return bytes;
}

std::string GatewayLine(Format format, const Binding& binding) {
    const std::string ip = Ascii(binding.ip, false), mac = Ascii(binding.mac, true);
    switch (format) {
        case Format::Ethers:
            return mac + " " + ip + "\n";
        case Format::Dnsmasq:
            return "dhcp-host=" + mac + "," + ip + "\n";
        default:
            return ip + " " + mac + "\n";
    }
}

// The ip-neigh script: the bindings go in a here-document; awk compares them
// with the interface's subnets and table (as --apply does) and writes the
// commands for one `ip -batch`: its own stale entries deleted, every binding
// that fits and is not held yet set, marked with the protocol of
// wksbind-cli's entries. A binding held by another program's permanent
// entry, or not on one of the interface's subnets (or one of its own,
// network or broadcast addresses), is left out; when no binding fits,
// nothing is changed.
constexpr char kScriptHead[] = "#!/bin/sh\nset -e\n";
constexpr char kScriptBody[] =
    "ip link show dev \"$dev\" >/dev/null\n"
    "{ ip -N -4 -o addr show dev \"$dev\"; ip -N -4 neigh show dev \"$dev\"; } |\n"
    "awk -v dev=\"$dev\" -v mark=\"$mark\" '\n"
    "function number(a, p) { split(a, p, \".\"); return ((p[1] * 256 + p[2]) * 256 + p[3]) * 256 "
    "+ p[4] }\n"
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
    "FNR == NR { mac[$1] = $2; order[++count] = $1; next }\n"
    "$3 == \"inet\" { split($4, a, \"/\"); addr[++subnets] = number(a[1]); "
    "size[subnets] = 2 ^ (32 - a[2]); next }\n"
    "$0 ~ (\" proto \" mark \"( |$)\") { own[$1]; if (/ PERMANENT( |$)/) held[$1] = $3; next }\n"
    "/ (PERMANENT|NOARP)( |$)/ { fixed[$1] }\n"
    "END {\n"
    "    for (i = 1; i <= count; ++i) if (!(order[i] in fixed) && fits(number(order[i]))) "
    "keep[order[i]] = ++kept\n"
    "    if (!kept) exit\n"
    "    for (ip in own) if (!(ip in keep)) print \"neigh del \" ip \" dev \" dev\n"
    "    for (i = 1; i <= count; ++i) if (order[i] in keep && held[order[i]] != mac[order[i]]) "
    "print \"neigh replace \" order[i] \" lladdr \" mac[order[i]] \" nud permanent dev \" dev "
    "\" protocol \" mark\n"
    "}' /dev/fd/3 - 3<<'BINDINGS' | ip -batch -\n";
constexpr char kScriptEnd[] = "BINDINGS\n";

// Each binding of a conflict gets its own line, so a text bound to thousands
// of others would otherwise fill standard error with their square.
constexpr size_t kPartnersShown = 10;

// Whether an IP of the bindings at `which` (well-formed ones) is bound to two
// MACs, or a MAC to two IPs. Their numbers decide as their texts do, since a
// dotted IPv4 text has no leading zeros and MAC texts are compared ignoring
// case; it spares the texts' comparison where, as mostly, there is none.
bool AnyConflict(const std::vector<Binding>& bindings, const std::vector<size_t>& which) {
    std::unordered_map<std::uint32_t, std::uint64_t> macOfIp;
    std::unordered_map<std::uint64_t, std::uint32_t> ipOfMac;
    macOfIp.reserve(which.size());
    ipOfMac.reserve(which.size());
    for (size_t i : which) {
        const std::uint32_t ip = *ParseIpv4(bindings[i].ip);
        const std::uint64_t mac = MacNumber(bindings[i].mac);
        const auto [ipSeen, newIp] = macOfIp.emplace(ip, mac);
        const auto [macSeen, newMac] = ipOfMac.emplace(mac, ip);
        if ((!newIp && ipSeen->second != mac) || (!newMac && macSeen->second != ip)) return true;
    }
    return false;
}

}  // namespace

GatewaySelection SelectForGateway(const std::vector<Binding>& bindings) {
    GatewaySelection selection;
    selection.sound.assign(bindings.size(), false);
    std::map<size_t, std::u16string> problem;  // by binding index
    std::vector<size_t> wellFormed;
    for (size_t i = 0; i < bindings.size(); ++i) {
        const Binding& binding = bindings[i];
        std::u16string unsoundIp, unsoundMac;
        if (!ParseIpv4(binding.ip)) {
            problem[i] = NotDottedIpv4Text(binding);
        } else if (!(unsoundIp = UnsoundIpText(binding)).empty()) {
            problem[i] = unsoundIp;
        } else if (!IsMacText(binding.mac)) {
            problem[i] = NotMacText(binding);
        } else if (!(unsoundMac = UnsoundMacText(binding)).empty()) {
            problem[i] = unsoundMac;
        } else {
            wellFormed.push_back(i);
            selection.sound[i] = true;
        }
    }
    const bool anyConflict = AnyConflict(bindings, wellFormed);
    for (const bool byIp : {true, false}) {
        if (!anyConflict) break;
        for (const Conflict& conflict :
             FindConflicts(bindings, wellFormed, byIp, MacCase::Ignored)) {
            const std::u16string text = ConflictText(conflict, kPartnersShown);
            for (size_t number : conflict.members) {
                selection.sound[number - 1] = false;
                problem.try_emplace(number - 1, text);
            }
        }
    }
    for (const auto& [index, text] : problem) {
        selection.leftOut.push_back(AboutBinding(index + 1, text));
    }
    return selection;
}

bool IsGatewayFormat(Format format) {
    return format == Format::Ethers || format == Format::Dnsmasq || format == Format::IpNeigh;
}

std::string BuildGatewayFile(Format format, const std::vector<Binding>& bindings,
                             const std::vector<size_t>& order, const std::vector<bool>& sound,
                             std::string_view interfaceName) {
    std::string lines;
    std::unordered_set<std::string> written;
    for (size_t i : order) {
        if (!sound[i]) continue;
        std::string line = GatewayLine(format, bindings[i]);
        if (written.insert(line).second) lines += line;
    }
    if (format != Format::IpNeigh) return lines;
    if (lines.empty()) return kScriptHead;
    return kScriptHead +
           ("dev=" + std::string(interfaceName) + " mark=" + std::to_string(kNeighbourProtocol) +
            "\n") +
           kScriptBody + lines + kScriptEnd;
}

}  // namespace wksbind::cli
