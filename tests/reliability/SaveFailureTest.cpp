// Every failure a save can meet leaves the previous file with its bytes and no
// temporary file beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CodePageGuard.h"
#include "Faults.h"
#include "SaveFixture.h"
#include "TestFiles.h"
#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/TextFileOutput.h"

namespace wksbind {
namespace {

using testing::ReadBytes;
using testing::ScratchFolder;
using testing::Show;

const char kPreviousBytes[] =
    "@echo off\r\narp.exe -d\r\narp.exe -s 10.0.0.1 AA-BB-CC-DD-EE-FF\r\nexit\r\n";

// Lines of about `bytes` bytes on disk.
Lines OutputOf(size_t bytes) {
    const std::u16string line = u"arp.exe -s 192.168.100.200 00-1A-2B-3C-4D-5E";
    return Lines(bytes / (line.size() + 2) + 1, line);
}

enum class Raises { kCreateFailure, kWriteFailure };

// One way for a save to fail. `inject` prepares it for the target `path`
// (which may hold the previous file) and returns what undoes it.
struct SaveFault {
    const char* name;
    Raises raises;
    size_t outputBytes;
    bool previousFile;
    // Returns an empty text when the fault is in place, else why it cannot be.
    std::function<std::string(const std::u16string& path, testing::Undo& undo)> inject;
    // The folder to save into, inside the scratch folder.
    std::u16string folder = u"";
    // Whether that folder is a small disk of its own.
    bool smallDisk = false;
};

void PrintTo(const SaveFault& fault, std::ostream* out) {
    *out << fault.name;
}

std::string NoFault(const std::u16string&, testing::Undo&) {
    return "";
}

std::vector<SaveFault> Faults() {
    std::vector<SaveFault> faults = {
        {"FolderMissing", Raises::kCreateFailure, 100, false, NoFault, u"missing"},
#ifdef _WIN32
        // The limit is set outside, for the whole Wine process (see
        // CMakeLists.txt): Wine's WriteFile then takes only part of the bytes
        // and the next write fails.
        {"FileSizeLimitStopsTheWrite", Raises::kWriteFailure, 256 * 1024, true,
         [](const std::u16string&, testing::Undo&) {
             return std::getenv("WKSBIND_FILE_SIZE_LIMITED") != nullptr
                        ? std::string()
                        : std::string("runs only with a file size limit set from outside");
         }},
        {"TargetHeldOpenWithoutSharing", Raises::kCreateFailure, 100, true,
         [](const std::u16string& path, testing::Undo& undo) {
             return testing::HoldOpen(path, false, undo);
         }},
        {"TargetHeldOpenByAReader", Raises::kCreateFailure, 100, true,
         [](const std::u16string& path, testing::Undo& undo) {
             return testing::HoldOpen(path, true, undo);
         }},
        {"TargetReadOnly", Raises::kCreateFailure, 100, true,
         [](const std::u16string& path, testing::Undo& undo) {
             return testing::MakeReadOnly(path, undo);
         }},
#else
        // write() fails with EFBIG once the file would outgrow the limit.
        {"FileSizeLimitStopsTheWrite", Raises::kWriteFailure, 64 * 1024, true,
         [](const std::u16string&, testing::Undo& undo) {
             return testing::LimitFileSize(16 * 1024, undo);
         }},
        {"TargetImmutable", Raises::kCreateFailure, 100, true,
         [](const std::u16string& path, testing::Undo& undo) {
             return testing::MakeImmutable(path, undo);
         }},
        // Saves that write the file in place (see FileIdentityTest) and fail
        // half-way: the previous bytes are written back.
        {"FolderImmutableAndTheWriteFails", Raises::kWriteFailure, 64 * 1024, true,
         [](const std::u16string& path, testing::Undo& undo) {
             const std::string refused = testing::MakeImmutable(testing::FolderOf(path), undo);
             return refused.empty() ? testing::LimitFileSize(16 * 1024, undo) : refused;
         }},
        {"HardLinkedAndTheWriteFails", Raises::kWriteFailure, 64 * 1024, true,
         [](const std::u16string& path, testing::Undo& undo) {
             std::filesystem::create_hard_link(path, path + u".link");
             return testing::LimitFileSize(16 * 1024, undo);
         }},
        {"DiskFullBeforeTheWrite", Raises::kWriteFailure, 100, true,
         [](const std::u16string& path, testing::Undo&) {
             testing::FillDisk(testing::FolderOf(path) + u"/filler");
             return std::string();
         },
         u"small-disk", true},
        {"OutputLargerThanTheSpaceLeft", Raises::kWriteFailure, 256 * 1024, true, NoFault,
         u"small-disk", true},
#endif
    };
    return faults;
}

class SaveFailureTest : public testing::SaveCaseTest<SaveFault> {};

TEST_P(SaveFailureTest, PreviousFileKeepsItsBytesAndNoTemporaryFileRemains) {
    const SaveFault& fault = GetParam();
    std::u16string where = folder_.Root().u16string();
    if (!fault.folder.empty()) where += u"/" + fault.folder;
    if (fault.folder != u"missing") testing::MakeFolder(where);
    const std::u16string path = where + u"/MACIP.BAT";
    testing::Undo disk;  // goes last: the checks below read from the small disk
#ifndef _WIN32
    if (fault.smallDisk) {
        const std::string refused = testing::MountSmallDisk(where, 64 * 1024, disk);
        if (!refused.empty()) GTEST_SKIP() << refused;
    }
#endif
    if (fault.previousFile) testing::WriteFile(path, kPreviousBytes);
    testing::Undo undo;
    const std::string refused = fault.inject(path, undo);
    if (!refused.empty()) GTEST_SKIP() << refused;
    const std::vector<std::u16string> before = testing::Listing(where);

    try {
        SaveTextLines(path, OutputOf(fault.outputBytes));
        ADD_FAILURE() << "the save did not fail";
    } catch (const EFCreateError& failure) {
        EXPECT_EQ(fault.raises, Raises::kCreateFailure) << Show(failure.Message());
        EXPECT_THAT(Show(failure.Message()), ::testing::StartsWith("Cannot create file \""));
    } catch (const EWriteError& failure) {
        EXPECT_EQ(fault.raises, Raises::kWriteFailure);
        EXPECT_EQ(Show(failure.Message()), "Stream write error");
    }
    undo.Now();

    if (fault.previousFile) {
        const std::string bytes = ReadBytes(path);
        EXPECT_TRUE(bytes == kPreviousBytes)
            << "the previous file now holds " << bytes.size() << " bytes: " << bytes.substr(0, 60);
    }
    EXPECT_EQ(testing::Listing(where), before) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(EveryFault, SaveFailureTest, ::testing::ValuesIn(Faults()),
                         [](const auto& info) { return std::string(info.param.name); });

// A save made in steps shows nothing until it is committed: dropped half-way
// (as when the reading behind it fails), it leaves the target as it was, and
// no file beside it, whichever way it writes.
TEST(SaveInSteps, DroppedBeforeCommitLeavesTheTargetAsItWas) {
    struct Target {
        const char* what;
        bool previousFile;
        bool hardLinked;  // written in place at the commit
    };
    const Target targets[] = {
        {"no file yet", false, false},
        {"a file", true, false},
        {"a file with another hard link", true, true},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.what);
        ScratchFolder folder;
        const std::u16string path = folder.Path(u"MACIP.BAT");
        if (target.previousFile) testing::WriteFile(path, kPreviousBytes);
        if (target.hardLinked) std::filesystem::create_hard_link(path, path + u".link");
        const std::vector<std::u16string> before = testing::Listing(folder.Root().u16string());
        {
            platform::FileReplacement save(path);
            for (int piece = 0; piece < 64; ++piece) save.Write(std::string(4096, 'x'));
            EXPECT_EQ(testing::Exists(path), target.previousFile);
            if (target.previousFile) {
                EXPECT_TRUE(ReadBytes(path) == kPreviousBytes);
            }
        }
        if (target.previousFile) {
            EXPECT_TRUE(ReadBytes(path) == kPreviousBytes);
        }
        EXPECT_EQ(testing::Listing(folder.Root().u16string()), before);
    }
}

#ifndef _WIN32
// After a failed save the same path saves normally: nothing stale blocks it.
TEST(SaveAfterFailure, SucceedsOnceTheFaultIsGone) {
    ScratchFolder folder;
    const testing::CodePageGuard western(1252);
    const std::u16string path = folder.Write(u"MACIP.BAT", kPreviousBytes);
    {
        testing::Undo undo;
        ASSERT_EQ(testing::LimitFileSize(1024, undo), "");
        EXPECT_THROW(SaveTextLines(path, OutputOf(8192)), EWriteError);
    }
    SaveTextLines(path, {u"@echo off", u"arp.exe -d"});
    EXPECT_EQ(ReadBytes(path), "@echo off\r\narp.exe -d\r\n");
    EXPECT_EQ(testing::Listing(folder.Root().u16string()),
              std::vector<std::u16string>{u"MACIP.BAT"});
}
#endif

}  // namespace
}  // namespace wksbind
