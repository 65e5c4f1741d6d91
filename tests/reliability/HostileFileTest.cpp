// Huge files and hostile paths: each one either works or gives the file
// failure with its full path and reason; never a crash, a hang or a partial
// result.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "CodePageGuard.h"
#include "Faults.h"
#include "Sanitizers.h"
#include "TestFiles.h"
#include "logic/BindingFormats.h"
#include "logic/Failure.h"
#include "logic/TextFileOutput.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace wksbind {
namespace {

using testing::ScratchFolder;
using testing::Show;

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
    return (fs::path(folder) / fs::path(name)).u16string();
}

// The hexadecimal MAC of workstation `i`, and its IP address.
std::string MacOf(size_t i) {
    char mac[13];
    snprintf(mac, sizeof mac, "%012llX",
             static_cast<unsigned long long>(i) * 0x10001 + 0x001A2B000000);
    return mac;
}

std::string IpOf(size_t i) {
    return "10." + std::to_string(i >> 16 & 255) + "." + std::to_string(i >> 8 & 255) + "." +
           std::to_string(i & 255);
}

std::u16string BindingOf(size_t i) {
    const std::string mac = MacOf(i);
    std::string binding = IpOf(i) + " ";
    for (size_t at = 0; at < 12; at += 2) binding += mac.substr(at, 2) + (at < 10 ? "-" : "");
    return std::u16string(binding.begin(), binding.end());
}

// A workstation file of `count` sections, each with the keys a real one holds.
void WriteLargeWorkstationFile(const std::u16string& path, size_t count) {
    std::ofstream out(fs::path(path), std::ios::binary);
    std::string section;
    for (size_t i = 0; i < count; ++i) {
        section = "[" + MacOf(i) + "]\r\nName=PC" + std::to_string(i) + "\r\nIpAddr=" + IpOf(i) +
                  "\r\nGateway=10.0.0.1\r\nDNS=10.0.0.2\r\nServerIp=10.0.0.3\r\nDiskSize=40960\r\n"
                  "BootImage=win7-x86-cafe-2024.img\r\nGameDisk=D:\\games\\images\\main.vhd\r\n"
                  "WriteBack=1\r\nCacheSize=2048\r\nRemark=internet cafe row 7, seat 12\r\n\r\n";
        out.write(section.data(), static_cast<std::streamsize>(section.size()));
    }
}

// Several hundred megabytes read whole, turned into a batch and saved: every
// workstation is there, in order, and the saved file has every line.
TEST(HugeFile, ThreeHundredMegabytesAreReadWholeAndSaved) {
    if (testing::kUnderSanitizers) GTEST_SKIP() << "too slow under the sanitizers; run natively";
#ifdef _WIN32
    GTEST_SKIP() << "run natively only, to keep the Wine suite quick";
#endif
    ScratchFolder folder;
    const testing::CodePageGuard western(1252);
    constexpr size_t kWorkstations = 1'200'000;  // about 300 MB
    const std::u16string wks = folder.Path(u"wks.ini");
    WriteLargeWorkstationFile(wks, kWorkstations);
    ASSERT_GT(fs::file_size(fs::path(wks)), 300'000'000u);

    const Lines bindings = ReadWorkstationFile(wks);
    fs::remove(fs::path(wks));
    ASSERT_EQ(bindings.size(), kWorkstations);
    for (size_t i : {size_t{0}, size_t{1}, kWorkstations / 2, kWorkstations - 1}) {
        EXPECT_EQ(Show(bindings[i]), Show(BindingOf(i))) << "workstation " << i;
    }

    const Lines script = BuildArpScript(bindings);
    ASSERT_EQ(script.size(), kWorkstations + 3);
    const std::u16string bat = folder.Path(u"MACIP.BAT");
    SaveTextLines(bat, script);
    size_t expectedSize = 0;
    for (const std::u16string& line : script) expectedSize += line.size() + 2;
    EXPECT_EQ(fs::file_size(fs::path(bat)), expectedSize);
    EXPECT_EQ(LoadTextLines(bat).back(), u"exit");
}

TEST(EnormousLine, IsReadWhole) {
    ScratchFolder folder;
    const testing::CodePageGuard western(1252);
    const size_t length = testing::kUnderSanitizers ? 16u << 20 : 64u << 20;
    const std::string ipText(length, '1');
    const struct {
        const char* what;
        std::string bytes;
        Lines bindings;
    } cases[] = {
        {"one IP line without a break",
         "[001A2B3C4D5E]\r\nIpAddr=" + ipText,
         {std::u16string(ipText.begin(), ipText.end()) + u" 00-1A-2B-3C-4D-5E"}},
        {"one enormous header",
         "[0123456789" + ipText + "YZ]\r\nIpAddr=1\r\n",
         {u"1 01-23-45-67-89-YZ"}},
        {"one enormous line that is neither", ipText + "\r\nIpAddr=2", {u"2 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Lines bindings = ReadWorkstationFile(folder.Write(u"wks.ini", c.bytes));
        EXPECT_TRUE(bindings == c.bindings);
    }
}

// What a read or a save of a path gives: nothing for success, or the failure
// message. Where the reason is known on this host it is checked exactly.
struct Outcome {
    bool works;
    const char* reason = nullptr;  // nullptr: any reason, as long as it is there
};
const Outcome kWorks{true};
Outcome Fails(const char* reason = nullptr) {
    return {false, reason};
}

struct HostilePath {
    const char* name;
    // Makes the path inside `root`; returns it.
    std::function<std::u16string(const std::u16string& root)> make;
    Outcome read;
    Outcome save;
    bool holdsWorkstationFile = false;
};

const char kWks[] = "[001A2B3C4D5E]\r\nIpAddr=192.168.0.11\r\n";

std::u16string NestedFolders(const std::u16string& root, std::u16string_view name, size_t depth) {
    std::u16string folder = root;
    for (size_t i = 0; i < depth; ++i) folder = Join(folder, std::u16string(name));
    testing::MakeFolder(folder);
    return folder;
}

void PrintTo(const HostilePath& path, std::ostream* out) {
    *out << path.name;
}

std::vector<HostilePath> HostilePaths(){
    std::vector<HostilePath> paths = {
        {"ChineseFolderNames",
         [](const std::u16string& root) {
             const std::u16string path =
                 Join(NestedFolders(root, u"锐起无盘服务器", 2), u"网吧工作站.ini");
             testing::WriteFile(path, kWks);
             return path;
         },
         kWorks, kWorks, true},
        {"MissingFileInAChineseFolder",
         [](const std::u16string& root) {
             return Join(NestedFolders(root, u"无盘", 1), u"不存在.ini");
         },
#ifdef _WIN32
         Fails(), kWorks},
#else
         Fails("No such file or directory"), kWorks},
#endif
        {"PathLongerThan260Characters",
         [](const std::u16string& root) {
             const std::u16string path =
                 Join(NestedFolders(root, std::u16string(50, u'd'), 6), u"wks.ini");
             testing::WriteFile(path, kWks);
             return path;
         },
         kWorks, kWorks, true},
        {"FolderInsteadOfAFile",
         [](const std::u16string& root) { return NestedFolders(root, u"wks.ini", 1); },
#ifdef _WIN32
         Fails(), Fails()},
#else
         Fails("Is a directory"), Fails("Is a directory")},
#endif
        {"NameLongerThanTheSystemAllows",
         [](const std::u16string& root) { return Join(root, std::u16string(300, u'n') + u".ini"); },
#ifdef _WIN32
         Fails(), Fails()},
#else
         Fails("File name too long"), Fails("File name too long")},
#endif
        {"PathLongerThanTheSystemAllows",
         [](const std::u16string& root) {
             std::u16string path = root;
             while (path.size() < 33'000) path = Join(path, std::u16string(200, u'p'));
             return Join(path, u"wks.ini");
         },
#ifdef _WIN32
         Fails(), Fails()},
#else
         Fails("File name too long"), Fails("File name too long")},
#endif
#ifndef _WIN32
        // A reader that waited for a writer would hang: the size at opening
        // (none) is what is read.
        {"NamedPipeWithoutWriter",
         [](const std::u16string& root) {
             const std::u16string path = Join(root, u"wks.ini");
             mkfifo(fs::path(path).c_str(), 0600);
             return path;
         },
         kWorks, Fails("No such device or address")},
        {"SymbolicLinkLoop",
         [](const std::u16string& root) {
             const std::u16string path = Join(root, u"wks.ini");
             symlink("wks.ini", fs::path(path).c_str());
             return path;
         },
         Fails("Too many levels of symbolic links"), Fails("Too many levels of symbolic links")},
#endif
    };
return paths;
}  // namespace

class HostilePathTest : public ::testing::TestWithParam<HostilePath> {
  protected:
    ScratchFolder folder_;
    const testing::CodePageGuard western_{1252};
};

// "Cannot open file "<full path>". <reason>" (or "Cannot create file ...").
void ExpectFailureMessage(const std::u16string& message, std::u16string_view what,
                          const std::u16string& path, const Outcome& outcome) {
    const std::u16string head = std::u16string(what) + u" \"" + path + u"\". ";
    ASSERT_EQ(Show(message.substr(0, head.size())), Show(head));
    const std::u16string reason = message.substr(head.size());
    if (outcome.reason != nullptr) {
        EXPECT_EQ(Show(reason), outcome.reason);
    }
    // Compared as UTF-16: a Chinese system text ends in a character that
    // UTF-8 ends with a byte above 0x7F.
    ASSERT_FALSE(reason.empty());
    EXPECT_NE(reason.back(), u'.');
    EXPECT_GT(reason.back(), u' ');
}

TEST_P(HostilePathTest, ReadWorksOrGivesTheOpenFailure) {
    const HostilePath& hostile = GetParam();
    const std::u16string path = hostile.make(folder_.Root().u16string());
    try {
        const Lines bindings = ReadWorkstationFile(path);
        EXPECT_TRUE(hostile.read.works) << "read " << Show(path);
        EXPECT_EQ(bindings, hostile.holdsWorkstationFile ? Lines{u"192.168.0.11 00-1A-2B-3C-4D-5E"}
                                                         : Lines{});
    } catch (const EFOpenError& failure) {
        EXPECT_FALSE(hostile.read.works) << Show(failure.Message());
        ExpectFailureMessage(failure.Message(), u"Cannot open file", path, hostile.read);
    }
}

TEST_P(HostilePathTest, SaveWorksOrGivesTheCreationFailure) {
    const HostilePath& hostile = GetParam();
    const std::u16string path = hostile.make(folder_.Root().u16string());
    const Lines text{u"@echo off", u"arp.exe -d", u"arp.exe -s 192.168.0.11 00-1A-2B-3C-4D-5E",
                     u"exit"};
    try {
        SaveTextLines(path, text);
        EXPECT_TRUE(hostile.save.works) << "saved " << Show(path);
        EXPECT_EQ(LoadTextLines(path), text);
        EXPECT_THAT(testing::Listing(testing::FolderOf(path)),
                    ::testing::Contains(fs::path(path).filename().u16string()));
    } catch (const EFCreateError& failure) {
        EXPECT_FALSE(hostile.save.works) << Show(failure.Message());
        ExpectFailureMessage(failure.Message(), u"Cannot create file", path, hostile.save);
    }
    for (const std::u16string& name : testing::Listing(testing::FolderOf(path))) {
        EXPECT_EQ(name.find(u"wksbind"), std::u16string::npos)
            << "temporary file left: " << Show(name);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, HostilePathTest, ::testing::ValuesIn(HostilePaths()),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// A save through a symbolic link replaces the file it names; the link stays.
TEST(SymbolicLink, SaveWritesThroughIt) {
    ScratchFolder folder;
    const testing::CodePageGuard western(1252);
    testing::MakeFolder(folder.Path(u"share"));
    const std::u16string target = folder.Write(u"share/MACIP.BAT", "previous\r\n");
    const std::u16string link = folder.Path(u"MACIP.BAT");
    ASSERT_EQ(symlink("share/MACIP.BAT", fs::path(link).c_str()), 0);

    SaveTextLines(link, {u"@echo off"});
    EXPECT_TRUE(fs::is_symlink(fs::path(link)));
    EXPECT_EQ(testing::ReadBytes(target), "@echo off\r\n");
    EXPECT_EQ(testing::Listing(folder.Path(u"share")), std::vector<std::u16string>{u"MACIP.BAT"});
}

// A link to a file not yet made is saved through as a shell's ">" would: the
// file it names is made, and the link stays. A link into a folder that does
// not exist fails as a save into a missing folder does.
TEST(SymbolicLink, SaveMakesTheFileALinkNamesNotYet) {
    ScratchFolder folder;
    const testing::CodePageGuard western(1252);
    testing::MakeFolder(folder.Path(u"share"));
    const std::string absolute = fs::path(folder.Path(u"share/absolute.bat")).string();
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it names
        const char16_t* made;
    } cases[] = {
        {"relative", {{"MACIP.BAT", "share/relative.bat"}}, u"share/relative.bat"},
        {"absolute", {{"MACIP.BAT", absolute}}, u"share/absolute.bat"},
        {"a link to a link",
         {{"MACIP.BAT", "share/second"}, {"share/second", "chained.bat"}},
         u"share/chained.bat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, names] : c.links) {
            ASSERT_EQ(symlink(names.c_str(), fs::path(folder.Path(Utf8ToUtf16(name))).c_str()), 0);
        }
        const std::u16string link = folder.Path(u"MACIP.BAT");
        SaveTextLines(link, {u"@echo off"});
        EXPECT_TRUE(fs::is_symlink(fs::path(link)));
        EXPECT_EQ(testing::ReadBytes(folder.Path(c.made)), "@echo off\r\n");
        for (const auto& [name, names] : c.links) fs::remove(fs::path(folder.Path(Utf8ToUtf16(name))));
        fs::remove(fs::path(folder.Path(c.made)));
    }
    const std::u16string nowhere = folder.Path(u"nowhere.bat");
    ASSERT_EQ(symlink("missing/MACIP.BAT", fs::path(nowhere).c_str()), 0);
    try {
        SaveTextLines(nowhere, {u"@echo off"});
        ADD_FAILURE() << "saved";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(Utf16ToUtf8(error.Message()),
                  "Cannot create file \"" + Utf16ToUtf8(nowhere) + "\". No such file or directory");
    }
    EXPECT_TRUE(fs::is_symlink(fs::path(nowhere)));
}
#endif

}  // namespace wksbind
}  // namespace wksbind
