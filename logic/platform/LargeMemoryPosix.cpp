// Large arrays on a POSIX host: mappings of their own, aligned to 2 MiB and
// marked for transparent huge pages where the kernel has them, kept for
// reuse once given back (up to 64 MiB), by an array of their size or a
// smaller one.
#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "logic/platform/LargeMemory.h"

namespace wksbind::platform {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kKeptAtMost = size_t{64} << 20;

size_t Rounded(size_t bytes) {
    return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// Blocks given back, for the next allocation of their size.
class KeptBlocks {
  public:
    // A block of `size` bytes: a kept one of that size, or the smallest
    // larger one with its tail given back (sizes are whole huge pages, so
    // the rest stays in them); null when none is kept.
    void* Take(size_t size) {
        const std::lock_guard<std::mutex> hold(lock_);
        size_t best = blocks_.size();
        for (size_t k = 0; k < blocks_.size(); ++k) {
            if (blocks_[k].size >= size &&
                (best == blocks_.size() || blocks_[k].size < blocks_[best].size))
                best = k;
        }
        if (best == blocks_.size()) return nullptr;
        const Block taken = blocks_[best];
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
        kept_ -= taken.size;
        if (taken.size > size) munmap(static_cast<char*>(taken.block) + size, taken.size - size);
        return taken.block;
    }
    bool Keep(void* block, size_t size) noexcept {
        const std::lock_guard<std::mutex> hold(lock_);
        if (kept_ + size > kKeptAtMost || blocks_.size() == blocks_.capacity()) return false;
        blocks_.push_back({block, size});
        kept_ += size;
        return true;
    }
    KeptBlocks() { blocks_.reserve(32); }

  private:
    struct Block {
        void* block;
        size_t size;
    };
    std::mutex lock_;
    std::vector<Block> blocks_;
    size_t kept_ = 0;
};

KeptBlocks& Kept() {
    static KeptBlocks* const kept = new KeptBlocks;  // lives as long as the blocks may
    return *kept;
}

void* MapAligned(size_t size) {
    if (size + kHugePage < size) throw std::bad_alloc();
    void* mapped =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    // Only the aligned part is kept.
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned != start) munmap(mapped, aligned - start);
    const size_t tail = start + size + kHugePage - (aligned + size);
    if (tail != 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a wish; fine if refused
#endif
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

void* AllocateLarge(size_t bytes) {
    const size_t size = Rounded(bytes);
    if (size < bytes) throw std::bad_alloc();
    if (void* block = Kept().Take(size)) return block;
    return MapAligned(size);
}

void FreeLarge(void* block, size_t bytes) noexcept {
    const size_t size = Rounded(bytes);
    if (!Kept().Keep(block, size)) munmap(block, size);
}

}  // namespace wksbind::platform
