// What a host provides for large arrays (LargeArray.h): memory of their own.
#pragma once

#include <cstddef>

namespace wksbind::platform {

// Memory for `bytes`, of no particular content. Raises std::bad_alloc. A
// block given back may be kept for the next of the same size or a smaller
// one: a program's passes over its bindings take arrays of a few sizes one
// after another, and memory used before costs no page faults (nor counts
// twice in the program's peak).
void* AllocateLarge(size_t bytes);
void FreeLarge(void* block, size_t bytes) noexcept;

}  // namespace wksbind::platform
