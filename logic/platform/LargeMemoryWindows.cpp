// Large arrays on Windows: the C++ heap. Large pages would need a privilege
// an admin's session rarely holds, and the heap serves the rest as well.
#include <new>

#include "logic/platform/LargeMemory.h"

namespace wksbind::platform {

void* AllocateLarge(size_t bytes) {
    return ::operator new(bytes);
}

void FreeLarge(void* block, size_t) noexcept {
    ::operator delete(block);
}

}  // namespace wksbind::platform
