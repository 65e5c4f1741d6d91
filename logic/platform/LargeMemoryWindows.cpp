// Large arrays on Windows: committed pages of their own (large pages need a
// privilege an admin's session rarely holds).
#include <windows.h>

#include <new>

#include "logic/platform/LargeMemory.h"

namespace wksbind::platform {

void* AllocateLarge(size_t bytes) {
    void* block = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) throw std::bad_alloc();
    return block;
}

void FreeLarge(void* block, size_t) noexcept {
    VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace wksbind::platform
