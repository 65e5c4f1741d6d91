// The checks of --check: binding lines that a batch or a router would take
// badly, each reported in one line of text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "logic/BindingConflicts.h"
#include "logic/BindingTable.h"
#include "logic/Lines.h"

namespace wksbind::cli {

// The IP and MAC texts of the binding lines of decoded workstation text, in
// file order: the same lines that ScanWorkstationText makes, kept apart.
std::vector<Binding> ScanBindings(std::u16string_view text);

// "IP text "x" is not a dotted IPv4 address".
std::u16string NotDottedIpv4Text(std::u16string_view ip);

// "MAC text "x" is not six groups of two hexadecimal digits".
std::u16string NotMacText(std::u16string_view mac);

// Why binding i's IP text, a dotted IPv4 text, names no workstation:
// 0.0.0.0/8 (no host), 127.0.0.0/8 (loopback), 224.0.0.0 and above
// (multicast, reserved, broadcast). Empty for an address a workstation may
// hold, and for a text that is not a dotted IPv4 address.
std::u16string UnsoundIpText(const BindingTable& table, size_t i);

// Why binding i's MAC text of six hexadecimal groups is no whole address:
// it was made of a section name that is not twelve characters long, so the
// name's digits are cut or repeated. Empty for any other binding.
std::u16string PartialMacText(const BindingTable& table, size_t i);

// Why binding i's MAC text of six hexadecimal groups names no workstation:
// the group bit (broadcast, multicast) or all zeros. Empty for any other text.
std::u16string UnsoundMacText(const BindingTable& table, size_t i);

// "binding N: <problem>": a problem of binding `number`, counted from 1.
std::u16string AboutBinding(size_t number, std::u16string_view problem);

// "bindings 2, 5, 7-9: <problem>": a problem of the bindings `indices`
// (ascending, counted from 0, shown counted from 1; a run of three or more
// as its first and last); AboutBinding's line for one.
std::u16string AboutBindings(const std::vector<std::uint32_t>& indices,
                             std::u16string_view problem);

// IP text "k" is bound to N different MAC texts: "a" (binding i), "b" (binding j)
// (and the same with MAC and IP swapped), bindings counted from 1. Beyond the
// first `shown` partners the text ends in ", and M more".
std::u16string ConflictText(const BindingConflict& conflict, const BindingTable& table,
                            size_t shown = SIZE_MAX);

// True when a binding's IP or MAC text holds U+FFFD: bytes that did not
// decode, as a GBK file's read as UTF-8.
bool HoldsUndecodedBytes(std::u16string_view ip, std::u16string_view mac);
bool HoldsUndecodedBytes(const BindingTable& table);

// The line that tells which code page to try, for a file whose bindings hold
// bytes that did not decode (`undecoded`), read under the system's UTF-8
// code page (no --codepage given); empty otherwise.
std::u16string CodePageHint(bool undecoded, unsigned givenCodePage);

// One line per problem, in this order: for each binding line in file order,
// an IP text that is not a dotted IPv4 address or names no workstation, a MAC
// text that is not six groups of two hexadecimal digits, is no whole address
// (PartialMacText) or names no workstation, a line that the batch leaves out; then each IP text
// bound to more than one MAC text, then each MAC text bound to more than one IP text (texts
// compared exactly), in the order in which they first appear.
// With `conflicts`, the conflicts it names go there too.
Lines FindProblems(const BindingTable& bindings, std::vector<BindingConflict>* conflicts = nullptr);

}  // namespace wksbind::cli
