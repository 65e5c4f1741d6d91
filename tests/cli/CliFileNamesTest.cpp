// wksbind-cli on POSIX hosts: file names in the locale's character set reach
// the file system as the bytes given on the command line, whether or not
// they are characters of that set, and messages show them as given.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

#include "../logic/TestFiles.h"
#include "CliProcess.h"

namespace wksbind {
namespace {

using testing::ScratchFolder;

using Outcome = testing::CliOutcome;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs the program with `args` given as bytes, under the locale `locale`.
Outcome RunUnder(const std::string& locale, const std::vector<std::string>& args,
                 const std::string& folder) {
    return testing::RunCliProcessWith({"LC_ALL=" + locale}, args, folder);
}

std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    DIR* dir = opendir(folder.c_str());
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    if (dir != nullptr) closedir(dir);
    return names;
}

struct NameCase {
    const char* what;
    const char* locale;
    std::string input;   // the workstation file's name
    std::string output;  // the name given to -o
};

TEST(CliFileNames, ReachTheFileSystemAsTheBytesGiven) {
    const NameCase cases[] = {
        {"GBK names under GBK", "zh_CN.GBK", "\xB2\xE2\xCA\xD4.ini", "\xBD\xE1\xB9\xFB.bat"},
        {"a byte GBK lacks under GBK", "zh_CN.GBK", "wks\xFF.ini", "out\xFF.bat"},
        {"GBK names under UTF-8", "C.UTF-8", "\xB2\xE2\xCA\xD4.ini", "out\xB2\xE2.bat"},
        {"UTF-8 names under UTF-8", "C.UTF-8", "\xE6\xB5\x8B.ini", "\xE7\xBB\x93.bat"},
        {"UTF-8 names without a character set", "C", "\xE6\xB5\x8B.ini", "\xE7\xBB\x93.bat"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ScratchFolder scratch;
        const std::string folder = scratch.Root().native();
        std::ofstream(folder + "/" + c.input, std::ios::binary)
            << "[001A2B3C4D5E]\r\nIpAddr=192.168.0.11\r\n";

        const Outcome listed =
            RunUnder(c.locale, {"--codepage", "936", "--format", "list", c.input}, folder);
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(listed.out, "192.168.0.11 00-1A-2B-3C-4D-5E\r\n");

        const Outcome saved = RunUnder(
            c.locale,
            {"--codepage", "936", "--format", "list", "-o", c.output, folder + "/" + c.input},
            folder);
        EXPECT_EQ(saved.status, 0) << saved.err;
        EXPECT_EQ(NamesIn(folder), (std::set<std::string>{c.input, c.output}));
        EXPECT_EQ(Contents(folder + "/" + c.output), "192.168.0.11 00-1A-2B-3C-4D-5E\r\n");
    }
}

// The failure message holds the full path with the bytes as given, in the
// locale's language and character set around it.
TEST(CliFileNames, MessagesShowTheNameAsGiven) {
    const ScratchFolder scratch;
    const std::string folder = scratch.Root().native();
    const std::string name = "/\xB2\xE2\xCA.ini";

    const Outcome english = RunUnder("C.UTF-8", {"\xB2\xE2\xCA.ini"}, folder);
    EXPECT_EQ(english.status, 1);
    EXPECT_EQ(english.err,
              "Cannot open file \"" + folder + name + "\". No such file or directory.\n");

    const Outcome chinese = RunUnder("zh_CN.GBK", {"\xB2\xE2\xCA.ini"}, folder);
    EXPECT_EQ(chinese.status, 1);
    const auto gbk = [](const char* utf8) { return testing::InCharset(utf8, "GBK"); };
    EXPECT_THAT(chinese.err,
                ::testing::StartsWith(gbk("无法打开文件 \"") + folder + name + gbk("\"。")));
    EXPECT_THAT(chinese.err, ::testing::EndsWith(gbk("。\n")));
}

}  // namespace
}  // namespace wksbind
