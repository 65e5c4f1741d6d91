// The order that a list box with LBS_SORT gives rows added to it one by one,
// worked out at once from the system's sort keys instead of one comparison
// for each step of every row's binary search.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "logic/WorkstationReader.h"

namespace wksbind::ui {

// The rows' numbers in the order of a list box that sorts in `locale`, or
// nothing when the system's sort keys do not agree with its comparison on
// these rows (the box must then place them itself).
std::optional<std::vector<size_t>> ListSortOrder(const Lines& rows, LCID locale);

}  // namespace wksbind::ui
