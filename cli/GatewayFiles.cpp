#include "cli/GatewayFiles.h"

#include <map>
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

std::string GatewayLine(Format format, const Binding& binding, std::string_view interfaceName) {
    const std::string ip = Ascii(binding.ip, false), mac = Ascii(binding.mac, true);
    switch (format) {
        case Format::Ethers:
            return mac + " " + ip + "\n";
        case Format::Dnsmasq:
            return "dhcp-host=" + mac + "," + ip + "\n";
        default:
            return "ip neigh replace " + ip + " lladdr " + mac + " nud permanent dev " +
                   std::string(interfaceName) + "\n";
    }
}

// Each binding of a conflict gets its own line, so a text bound to thousands
// of others would otherwise fill standard error with their square.
constexpr size_t kPartnersShown = 10;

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
    for (const bool byIp : {true, false}) {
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
    std::string bytes = format == Format::IpNeigh ? "#!/bin/sh\nset -e\n" : "";
    std::unordered_set<std::string> written;
    for (size_t i : order) {
        if (!sound[i]) continue;
        std::string line = GatewayLine(format, bindings[i], interfaceName);
        if (written.insert(line).second) bytes += line;
    }
    return bytes;
}

}  // namespace wksbind::cli
