// A save over an existing file changes its bytes and nothing else of it:
// owner, group and mode on Linux; attributes and creation time on Windows;
// the hard links to it; and it works where the folder takes no new files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "Faults.h"
#include "SaveFixture.h"
#include "TestFiles.h"
#include "logic/Failure.h"
#include "logic/TextFileOutput.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace wksbind {
namespace {

using testing::ReadBytes;

const char kPreviousBytes[] = "@echo off\r\narp.exe -d\r\nexit\r\n";
const Lines kNewLines{u"@echo off", u"arp.exe -d", u"arp.exe -s 10.0.0.1 00-1A-2B-3C-4D-5E",
                      u"exit"};
const char kNewBytes[] =
    "@echo off\r\narp.exe -d\r\narp.exe -s 10.0.0.1 00-1A-2B-3C-4D-5E\r\nexit\r\n";

// What a file is besides its bytes, and which file it is.
struct Identity {
#ifdef _WIN32
    DWORD attributes = 0;
    FILETIME created{};
    DWORD links = 0;
    unsigned long long file = 0;
#else
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    ino_t file = 0;
#endif
};

#ifdef _WIN32
const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

Identity IdentityOf(const std::u16string& path) {
    Identity identity;
    const HANDLE file = CreateFileW(Wide(path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info)) {
        identity.attributes = info.dwFileAttributes;
        identity.created = info.ftCreationTime;
        identity.links = info.nNumberOfLinks;
        identity.file =
            static_cast<unsigned long long>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    }
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return identity;
}

// 1 January 2001. Where a file system keeps no creation time of its own
// (Wine on Linux reports the time of the last change), no other is compared.
constexpr FILETIME kCreated{0xC89DC000, 0x01C07385};

bool IsSet(const FILETIME& time) {
    return time.dwLowDateTime == kCreated.dwLowDateTime &&
           time.dwHighDateTime == kCreated.dwHighDateTime;
}

void ExpectSameIdentity(const Identity& before, const Identity& after) {
    EXPECT_EQ(after.attributes, before.attributes);
    if (IsSet(before.created)) {
        EXPECT_TRUE(IsSet(after.created)) << "the creation time changed";
    }
    EXPECT_EQ(after.links, before.links);
}
#else
Identity IdentityOf(const std::u16string& path) {
    Identity identity;
    struct stat info;
    if (stat(fs::path(path).c_str(), &info) == 0) {
        identity = {info.st_uid, info.st_gid, info.st_mode, info.st_nlink, info.st_ino};
    }
    return identity;
}

void ExpectSameIdentity(const Identity& before, const Identity& after) {
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode) << std::oct << after.mode << " after " << before.mode;
    EXPECT_EQ(after.links, before.links);
}

// A user and groups that this machine's users need not have.
constexpr uid_t kOtherUser = 4711;
constexpr gid_t kOtherGroup = 4712;
#endif

struct IdentityCase {
    const char* name;
    // Gives the previous file at `path` what the case is about; returns an
    // empty text, or why that cannot be done here.
    std::function<std::string(const std::u16string& path, testing::Undo& undo)> prepare;
    // Must the save write the file itself rather than replace it?
    bool sameFile = false;
    // Another user than this process's saves (a user id; 0: this process).
    unsigned saver = 0;
};

void PrintTo(const IdentityCase& c, std::ostream* out) {
    *out << c.name;
}

std::string HardLink(const std::u16string& path, testing::Undo&) {
    std::error_code error;
    fs::create_hard_link(fs::path(path), fs::path(path + u".link"), error);
    return error ? "no hard links here: " + error.message() : std::string();
}

#ifdef _WIN32
std::vector<IdentityCase> IdentityCases() {
    return {
        {"HiddenAndArchiveAttributes",
         [](const std::u16string& path, testing::Undo&) {
             SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
             return std::string();
         }},
        {"CreationTime",
         [](const std::u16string& path, testing::Undo&) {
             const HANDLE file = CreateFileW(Wide(path), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             SetFileTime(file, &kCreated, nullptr, nullptr);
             CloseHandle(file);
             return IsSet(IdentityOf(path).created)
                        ? std::string()
                        : std::string("this file system keeps no creation time of its own");
         }},
        {"HardLink", HardLink, true},
    };
}
#else
std::vector<IdentityCase> IdentityCases() {
    return {
        // The set-group-ID bit too, which a change of owner would clear.
        {"OwnerGroupAndModeOfAnotherUser",
         [](const std::u16string& path, testing::Undo&) {
             const std::string native = fs::path(path).string();
             if (chown(native.c_str(), kOtherUser, kOtherGroup) != 0) {
                 return std::string("cannot give the file to another user: needs root");
             }
             chmod(native.c_str(), 02754);
             return std::string();
         }},
        {"HardLink", HardLink, true},
        {"WritableFileInAnImmutableFolder",
         [](const std::u16string& path, testing::Undo& undo) {
             return testing::MakeImmutable(testing::FolderOf(path), undo);
         },
         true},
        // That user may write the file but not make files in its folder.
        {"FolderTheSaverMayNotWriteIn",
         [](const std::u16string& path, testing::Undo&) {
             const std::string native = fs::path(path).string();
             if (chown(native.c_str(), kOtherUser, kOtherUser) != 0) {
                 return std::string("cannot give the file to another user: needs root");
             }
             return std::string();
         },
         true, kOtherUser},
        // That user cannot give a new file the group of the previous one.
        {"GroupTheSaverIsNotIn",
         [](const std::u16string& path, testing::Undo&) {
             const std::string native = fs::path(path).string();
             if (chown(native.c_str(), kOtherUser, kOtherGroup) != 0) {
                 return std::string("cannot give the file to another user: needs root");
             }
             chmod(native.c_str(), 0664);
             chmod(fs::path(path).parent_path().c_str(), 0777);
             return std::string();
         },
         false, kOtherUser},
    };
}
#endif

// Saves as `saver` (0: this process); returns an empty text on success, else
// what failed.
std::string SaveAs([[maybe_unused]] unsigned saver, const std::u16string& path) {
#ifndef _WIN32
    if (saver != 0) {
        const pid_t child = fork();
        if (child == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(saver) != 0 || setuid(saver) != 0) _exit(2);
            try {
                SaveTextLines(path, kNewLines);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = -1;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0
                   ? std::string()
                   : "the save as user " + std::to_string(saver) + " failed";
    }
#endif
    try {
        SaveTextLines(path, kNewLines);
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "";
}

class FileIdentityTest : public testing::SaveCaseTest<IdentityCase> {};

TEST_P(FileIdentityTest, SaveChangesOnlyTheBytes) {
    const IdentityCase& c = GetParam();
    const std::u16string path = folder_.Write(u"MACIP.BAT", kPreviousBytes);
    testing::Undo undo;
    const std::string refused = c.prepare(path, undo);
    if (!refused.empty()) GTEST_SKIP() << refused;
    const Identity before = IdentityOf(path);
    const std::vector<std::u16string> listing = testing::Listing(folder_.Root().u16string());

    EXPECT_EQ(SaveAs(c.saver, path), "");
    undo.Now();

    EXPECT_EQ(ReadBytes(path), kNewBytes);
    const Identity after = IdentityOf(path);
    ExpectSameIdentity(before, after);
    if (c.sameFile) {
        EXPECT_EQ(after.file, before.file) << "a new file took the place of the old one";
    }
    for (const std::u16string& name : listing) {
        EXPECT_EQ(ReadBytes(folder_.Path(name)), kNewBytes) << testing::Show(name);
    }
    EXPECT_EQ(testing::Listing(folder_.Root().u16string()), listing);
}

INSTANTIATE_TEST_SUITE_P(Saves, FileIdentityTest, ::testing::ValuesIn(IdentityCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wksbind
