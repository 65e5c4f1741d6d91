// The order of a list box with the sorted style: each added row goes where
// the box's binary search for it ends, so rows that compare equal without
// being the same text (differing in letter case, say) stand as the box puts
// them, not necessarily in the order they were added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "logic/LargeArray.h"
#include "logic/Lines.h"

namespace wksbind {

// Where the rows end up when they are added one by one in the given order.
// `rank[i]` places row i among the others: a lower rank sorts first, rows of
// equal rank compare equal. Returns the rows' numbers in the box's order.
std::vector<size_t> OrderInSortedListBox(const Lines& rows, const std::vector<size_t>& rank);

// The same for rows that are told apart by `sameText(a, b)`, true when rows
// a and b are the very same text.
LargeArray<std::uint32_t> OrderInSortedListBox(
    const LargeArray<std::uint32_t>& rank,
    const std::function<bool(std::uint32_t a, std::uint32_t b)>& sameText);

// Negative, zero or positive as `a` sorts before, with or after `b`.
using TextComparison = std::function<int(std::u16string_view a, std::u16string_view b)>;

// Ranks for OrderInSortedListBox by a comparison: 0 for the smallest rows, then 1...
std::vector<size_t> RankRows(const Lines& rows, const TextComparison& compare);

}  // namespace wksbind
