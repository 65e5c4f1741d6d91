// Arrays of a binding or two per workstation, in memory of their own: on a
// host that has them, in huge pages (a page fault for each 2 MiB rather than
// each 4 KiB, which is most of what filling such an array costs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "logic/platform/LargeMemory.h"

namespace wksbind {

// An allocator that takes arrays of 256 KiB and more from AllocateLarge, and
// leaves the elements of a grown array uninitialised (`LargeArray<int>(n)`
// holds n unset numbers): the arrays are filled by the passes that make them.
#if defined(__SANITIZE_ADDRESS__)
#define WKSBIND_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WKSBIND_ADDRESS_SANITIZER 1
#endif
#endif

template <class T>
struct LargeAllocator {
    using value_type = T;
#ifdef WKSBIND_ADDRESS_SANITIZER
    static constexpr size_t kLargeBytes = SIZE_MAX;  // the sanitizer watches the heap only
#else
    static constexpr size_t kLargeBytes = size_t{256} << 10;
#endif

    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        const size_t bytes = count * sizeof(T);
        if (bytes < kLargeBytes) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(platform::AllocateLarge(bytes));
    }
    void deallocate(T* block, size_t count) noexcept {
        const size_t bytes = count * sizeof(T);
        if (bytes < kLargeBytes) {
            ::operator delete(block);
        } else {
            platform::FreeLarge(block, bytes);
        }
    }
    template <class U>
    void construct(U* element) noexcept {
        ::new (static_cast<void*>(element)) U;
    }
    template <class U, class... Arguments>
    void construct(U* element, Arguments&&... arguments) {
        ::new (static_cast<void*>(element)) U(std::forward<Arguments>(arguments)...);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const LargeAllocator<U>&) const noexcept {
        return false;
    }
};

template <class T>
using LargeArray = std::vector<T, LargeAllocator<T>>;

}  // namespace wksbind
