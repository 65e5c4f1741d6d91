// The two orders of --sort.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "logic/BindingOrders.h"
#include "logic/BindingTable.h"
#include "logic/Lines.h"
#include "logic/ListBoxOrder.h"

namespace wksbind::cli {

// The comparison of the window's sorted list box. On Windows the system's,
// as a list box with LBS_SORT compares: CompareStringW in the user's locale,
// ignoring case. Elsewhere PortableListComparison.
int CompareListText(std::u16string_view a, std::u16string_view b);

// The lines in the order that a sorted list box gives them when they are
// added one by one in the given order: each goes where the box's binary
// search for it ends, so lines that compare equal (differing in case only)
// stand as the box would put them, not necessarily in file order.
Lines SortAsListBox(const Lines& lines, const TextComparison& compare = CompareListText);

// The bindings in that order, their lines compared by CompareListText.
BindingNumbers ListBoxTextOrder(const BindingTable& bindings);

// The binding lines by the IPv4 address of their IP text as a number
// (IpAddressOrder); lines whose IP text is not a dotted IPv4 address follow.
// `bindings` holds the parts of `lines`, one for one.
Lines SortByIpAddress(const Lines& lines, const BindingTable& bindings);

}  // namespace wksbind::cli
