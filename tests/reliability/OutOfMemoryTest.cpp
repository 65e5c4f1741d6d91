// Memory running out: the logic raises std::bad_alloc and stays usable, with
// no crash, no partial result and no half-saved file. Each case runs in a
// child process whose address space is limited (RLIMIT_AS).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "CodePageGuard.h"
#include "Sanitizers.h"
#include "TestFiles.h"
#include "logic/BindingFormats.h"
#include "logic/TextFileOutput.h"
#include "logic/WorkstationReader.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace wksbind {
namespace {

#ifndef _WIN32
enum Result { kRaisedBadAlloc = 10, kReturned, kOtherException, kNotUsableAfterwards };

// The address space in use now, in bytes.
size_t AddressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Runs `work` in a child allowed `headroom` bytes of address space beyond what
// it uses now. After `work` the child must still read a small file.
template <class Work>
int InLimitedChild(size_t headroom, const std::u16string& smallFile, Work work) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{AddressSpaceInUse() + headroom, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(1);
        int result = kReturned;
        try {
            work();
        } catch (const std::bad_alloc&) {
            result = kRaisedBadAlloc;
        } catch (...) {
            result = kOtherException;
        }
        try {
            if (ReadWorkstationFile(smallFile).size() != 1) result = kNotUsableAfterwards;
        } catch (...) {
            result = kNotUsableAfterwards;
        }
        _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class OutOfMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testing::kUnderSanitizers) {
            GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: run natively";
        }
        small_ = folder_.Write(u"small.ini", "[001A2B3C4D5E]\r\nIpAddr=1.1.1.1\r\n");
    }

    static constexpr size_t kHeadroom = 256u << 20;
    testing::ScratchFolder folder_;
    std::u16string small_;
    const testing::CodePageGuard western_{1252};
};

// 200 MB of workstation file, one IP line behind each megabyte.
std::u16string WriteBigFile(const testing::ScratchFolder& folder) {
    const std::u16string big = folder.Path(u"big.ini");
    std::ofstream out(fs::path(big), std::ios::binary);
    const std::string block = std::string(1 << 20, 'x') + "\r\nIpAddr=1\r\n";
    for (int i = 0; i < 200; ++i) out << block;
    return big;
}

TEST_F(OutOfMemoryTest, ReadingAFileLargerThanMemoryRaisesBadAlloc) {
    // The window's read holds the file's bytes: 200 MB do not fit in 128 MB.
    const std::u16string big = WriteBigFile(folder_);
    EXPECT_EQ(InLimitedChild(kHeadroom / 2, small_, [&] { ReadWorkstationFile(big); }),
              kRaisedBadAlloc);
}

TEST_F(OutOfMemoryTest, ReadingInPiecesNeedsNoMemoryForTheFile) {
    // Read in pieces, the same 200 MB (with a megabyte-long line that is no
    // binding) go through 16 MB.
    const std::u16string big = WriteBigFile(folder_);
    size_t count = 0;
    EXPECT_EQ(InLimitedChild(16u << 20, small_,
                             [&] {
                                 ForEachBindingInFile(big, [&](std::u16string_view,
                                                               std::u16string_view) { ++count; });
                                 if (count != 200) throw std::logic_error("bindings lost");
                             }),
              kReturned);
}

TEST_F(OutOfMemoryTest, BuildingOutputTextsRaisesBadAlloc) {
    // Built here, before the limit: 600,000 lines that the child copies over and over.
    const Lines bindings(600'000, u"192.168.100.200 00-1A-2B-3C-4D-5E and some more text");
    EXPECT_EQ(InLimitedChild(kHeadroom, small_,
                             [&] {
                                 std::vector<Lines> copies;
                                 for (;;) copies.push_back(BuildRouterList(bindings));
                             }),
              kRaisedBadAlloc);
}

TEST_F(OutOfMemoryTest, SavingWithoutMemoryLeavesThePreviousFile) {
    const std::u16string path = folder_.Write(u"MACIP.TXT", "previous\r\n");
    const Lines text(3'000'000, u"192.168.100.200 00:1A:2B:3C:4D:5E");  // ~100 MB encoded
    EXPECT_EQ(InLimitedChild(64u << 20, small_, [&] { SaveTextLines(path, text); }),
              kRaisedBadAlloc);
    EXPECT_EQ(testing::ReadBytes(path), "previous\r\n");
    EXPECT_EQ(testing::Show(folder_.Listing()), "MACIP.TXT\nsmall.ini\n");
}
#endif

}  // namespace
}  // namespace wksbind
