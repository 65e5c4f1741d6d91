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

// One line per problem, in this order: for each binding line in file order,
// an IP text that is not a dotted IPv4 address, a MAC text that is not six
// groups of two hexadecimal digits, a line that the batch leaves out; then
// each IP text bound to more than one MAC text, then each MAC text bound to
// more than one IP text, in the order in which they first appear.
Lines FindProblems(const std::vector<Binding>& bindings);

}  // namespace wksbind::cli
