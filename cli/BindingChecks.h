// The checks of --check: binding lines that a batch or a router would take
// badly, each reported in one line of text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/Lines.h"

namespace wksbind::cli {

// One binding line in its two parts: the line is ip + " " + mac.
struct Binding {
    std::u16string ip;
    std::u16string mac;
};

// The IP and MAC texts of the binding lines of decoded workstation text, in
// file order: the same lines that ScanWorkstationText makes, kept apart.
std::vector<Binding> ScanBindings(std::u16string_view text);

// The address of a dotted IPv4 text: four decimal numbers from 0 to 255 joined
// by ".", without blanks, signs or leading zeros (arp.exe would read "010" as
// octal). Nothing for any other text.
std::optional<std::uint32_t> ParseIpv4(std::u16string_view text);

// True for six groups of two hexadecimal digits joined by "-".
bool IsMacText(std::u16string_view text);

// The six bytes of a MAC text (as IsMacText holds), the first the highest:
// texts equal but for the case of letters give the same number.
std::uint64_t MacNumber(std::u16string_view macText);

// "IP text "x" is not a dotted IPv4 address" when the binding's IP text is not.
std::u16string NotDottedIpv4Text(const Binding& binding);

// "MAC text "x" is not six groups of two hexadecimal digits" when it is not.
std::u16string NotMacText(const Binding& binding);

// Why a dotted IPv4 text names no workstation: 0.0.0.0/8 (no host),
// 127.0.0.0/8 (loopback), 224.0.0.0 and above (multicast, reserved,
// broadcast). Empty for an address a workstation may hold, and for a text
// that is not a dotted IPv4 address.
std::u16string UnsoundIpText(const Binding& binding);

// Why a MAC text of six hexadecimal groups names no workstation: the group
// bit (broadcast, multicast) or all zeros. Empty for any other text.
std::u16string UnsoundMacText(const Binding& binding);

// "binding N: <problem>": a problem of binding `number`, counted from 1.
std::u16string AboutBinding(size_t number, std::u16string_view problem);

// An IP text bound to more than one MAC text, or a MAC text bound to more
// than one IP text.
struct Conflict {
    bool byIp = true;    // the key is an IP text, its partners MAC texts
    std::u16string key;  // as first met
    // Each partner text as first met, with the first binding (counted from 1)
    // that binds it to the key.
    std::vector<std::pair<std::u16string, size_t>> partners;
    // Every binding (counted from 1) whose key text is this one.
    std::vector<size_t> members;
};

// How MAC texts compare: exactly, or with the case of letters ignored.
enum class MacCase { Exact, Ignored };

// The conflicts among the bindings at `which` (ascending indexes into
// `bindings`), by IP text or by MAC text, in the order the keys first appear.
std::vector<Conflict> FindConflicts(const std::vector<Binding>& bindings,
                                    const std::vector<size_t>& which, bool byIp, MacCase macCase);

// IP text "k" is bound to N different MAC texts: "a" (binding i), "b" (binding j)
// (and the same with MAC and IP swapped). Beyond the first `shown` partners
// the text ends in ", and M more".
std::u16string ConflictText(const Conflict& conflict, size_t shown = SIZE_MAX);

// One line per problem, in this order: for each binding line in file order,
// an IP text that is not a dotted IPv4 address or names no workstation, a MAC
// text that is not six groups of two hexadecimal digits or names no
// workstation, a line that the batch leaves out; then
// each IP text bound to more than one MAC text, then each MAC text bound to
// more than one IP text, in the order in which they first appear.
Lines FindProblems(const std::vector<Binding>& bindings);

}  // namespace wksbind::cli
