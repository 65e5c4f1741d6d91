// The two orders of --sort.
#pragma once

#include <string_view>

#include "cli/BindingChecks.h"
#include "logic/ListBoxOrder.h"
#include "logic/WorkstationReader.h"

namespace wksbind::cli {

// The comparison of the window's sorted list box. On Windows the system's,
// as a list box with LBS_SORT compares: CompareStringW in the user's locale,
// ignoring case. Elsewhere PortableListComparison.
int CompareListText(std::u16string_view a, std::u16string_view b);

// A portable stand-in for the system comparison, the same for the texts
// binding lines are made of: blanks and ASCII punctuation first (in ASCII
// order), then digits, then letters with case ignored, then every other
// character by its code unit.
int PortableListComparison(std::u16string_view a, std::u16string_view b);

// The lines in the order that a sorted list box gives them when they are
// added one by one in the given order: each goes where the box's binary
// search for it ends, so lines that compare equal (differing in case only)
// stand as the box would put them, not necessarily in file order.
Lines SortAsListBox(const Lines& lines, const TextComparison& compare = CompareListText);

// The same order as indexes into `lines`.
std::vector<size_t> ListBoxOrder(const Lines& lines,
                                 const TextComparison& compare = CompareListText);

// The binding lines by the IPv4 address of their IP text as a number
// (ParseIpv4); lines whose IP text is not a dotted IPv4 address follow.
// Stable: equal addresses, and the lines that follow, keep their order.
// `bindings` holds the parts of `lines`, one for one.
Lines SortByIpAddress(const Lines& lines, const std::vector<Binding>& bindings);

// The same order as indexes into `bindings`.
std::vector<size_t> IpAddressOrder(const std::vector<Binding>& bindings);

}  // namespace wksbind::cli
