// The orders of a sorted output, for every binding of a BindingTable at once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "logic/BindingTable.h"

namespace wksbind {

// The bindings by the IPv4 address of their IP text as a number; those whose
// IP text is not a dotted IPv4 address follow. Stable: equal addresses, and
// the bindings that follow, keep their file order.
BindingNumbers IpAddressOrder(const BindingTable& table);

// A portable stand-in for a sorted list box's comparison, the same for the
// texts binding lines are made of: blanks and ASCII punctuation first (in
// ASCII order), then digits, then letters with case ignored, then every other
// character by its code unit.
int PortableListComparison(std::u16string_view a, std::u16string_view b);

// Ranks of the binding lines under PortableListComparison, for
// OrderInSortedListBox: 0 for the smallest lines, then 1...
BindingNumbers PortableListRanks(const BindingTable& table);

// The bindings in the order of a sorted list box that took their lines one by
// one in file order, the lines ranked by `rank`.
BindingNumbers ListBoxOrder(const BindingTable& table, const BindingNumbers& rank);

// The same with the lines compared by PortableListComparison:
// ListBoxOrder(table, PortableListRanks(table)), made at once when no two
// lines compare equal.
BindingNumbers PortableListBoxOrder(const BindingTable& table);

}  // namespace wksbind
