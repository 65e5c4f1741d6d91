#include "cli/WorkingMemory.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "logic/Utf.h"
#endif

namespace wksbind::cli {

#if defined(__linux__) && defined(__GLIBC__)

namespace {

bool prepared = false;

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallFile = size_t{1} << 20;  // below this the defaults do well

uintptr_t RoundUp(uintptr_t value, uintptr_t step) {
    return (value + step - 1) / step * step;
}

}  // namespace

void ReserveWorkingMemory(const std::u16string& path) {
    struct stat info;
    if (stat(Utf16ToUtf8(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const auto fileSize = static_cast<size_t>(info.st_size);
    if (fileSize < kSmallFile || fileSize > SIZE_MAX / 8) return;
    const size_t reserve = 4 * fileSize + 8 * kHugePage;

    // One heap, kept whole: large blocks are not mapped apart, so the memory
    // of the file's bytes and of its text serves the later steps again.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(SIZE_MAX >> 33));
    const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
    void* block = malloc(reserve);
    if (block == nullptr) return;
    free(block);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t first = RoundUp(start, kHugePage);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    prepared = true;
}

void KeepUntilExit(Lines&& lines) {
    if (!prepared) {
        Lines().swap(lines);
        return;
    }
    // Still reachable at exit, so leak checkers see nothing lost.
    static auto* const kept = new std::vector<Lines>;
    kept->push_back(std::move(lines));
}

#else

void ReserveWorkingMemory(const std::u16string&) {}

void KeepUntilExit(Lines&& lines) {
    Lines().swap(lines);
}

#endif

}  // namespace wksbind::cli
