// POSIX hosts: file names, arguments and messages in the locale's character
// set. Run once in the environment of the test run and once under each
// locale of the ctest variants (WKSBIND_EXPECTED_ACP names which).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "TestFiles.h"
#include "logic/Failure.h"
#include "logic/Platform.h"

namespace wksbind {
namespace {

using testing::ScratchFolder;

// The character set the names are in, by the code page the variant expects:
// GBK for 936, UTF-8 for 65001 and for the C locale (1252); empty when the
// run does not say.
std::string ExpectedCharset() {
    const char* expected = std::getenv("WKSBIND_EXPECTED_ACP");
    if (expected == nullptr) return {};
    const int codePage = std::atoi(expected);
    if (codePage == 936) return "GBK";
    if (codePage == 65001 || codePage == 1252) return "UTF-8";
    return {};
}

struct NameCase {
    const char* what;
    std::string bytes;
    std::u16string utf8;  // the text under UTF-8
    std::u16string gbk;   // the text under GBK
};

const NameCase kNames[] = {
    {"ASCII", "wks.ini", u"wks.ini", u"wks.ini"},
    {"Chinese in UTF-8", "\xE6\xB5\x8B\xE8\xAF\x95", u"测试", u"\u5A34\u5B2D\u762F"},
    {"Chinese in GBK", "\xB2\xE2\xCA\xD4", u"\xDCB2\xDCE2\xDCCA\xDCD4", u"测试"},
    {"a byte neither set has",
     "a\xFF"
     "b",
     u"a\xDCFF"
     "b",
     u"a\xDCFF"
     "b"},
    {"a character cut after two bytes", "\xE6\xB5", u"\xDCE6\xDCB5", u"\u5A34"},
    {"a character beyond U+FFFF", "\xF0\x9F\x98\x80", u"\U0001F600", u"\u9983\u69BE"},
};

TEST(SystemText, EveryNameComesBackAsItsBytes) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        const std::u16string text = platform::DecodeSystemText(c.bytes);
        EXPECT_EQ(platform::EncodeSystemText(text), c.bytes);
        const std::string charset = ExpectedCharset();
        if (charset == "UTF-8") {
            EXPECT_EQ(text, c.utf8);
        } else if (charset == "GBK") {
            EXPECT_EQ(text, c.gbk);
        }
    }
}

TEST(SystemText, MessagesShowWhatTheSetCannotAsQuestionMarks) {
    EXPECT_EQ(platform::EncodeSystemText(u"a\xD800"
                                         "b"),
              "a?b");
    if (ExpectedCharset() == "GBK") {
        EXPECT_EQ(platform::EncodeSystemText(u"\u0E01测"), "?\xB2\xE2");
    }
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

// A name reaches the file system as its bytes: reading opens the file of
// that name, saving makes exactly that name.
TEST(SystemText, FilesAreOpenedAndSavedUnderTheBytesOfTheirNames) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        const ScratchFolder scratch;
        const std::string folder = scratch.Root().native();
        const std::string source = folder + "/in-" + c.bytes;
        const int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "bytes", 5), 5);
        close(fd);
        EXPECT_EQ(std::string_view(platform::ReadFileBytes(platform::DecodeSystemText(source))),
                  "bytes");

        platform::ReplaceFileContent(platform::DecodeSystemText(folder + "/out-" + c.bytes), "new");
        EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"in-" + c.bytes, "out-" + c.bytes}));
    }
}

// A path with a character the set lacks names no file: it is refused, and
// nothing is written under another name.
TEST(SystemText, NameWithACharacterTheSetLacksIsRefused) {
    const ScratchFolder scratch;
    const std::u16string folder = platform::DecodeSystemText(scratch.Root().native());
    std::u16string name = u"lone \xD800 surrogate";
    if (ExpectedCharset() == "GBK") name = u"Thai \u0E01";
    const std::u16string path = folder + u"/" + name;
    try {
        platform::ReplaceFileContent(path, "new");
        ADD_FAILURE() << "saved";
    } catch (const EFCreateError& failure) {
        EXPECT_NE(failure.Message().find(u"Invalid or incomplete multibyte or wide character"),
                  std::u16string::npos);
    }
    EXPECT_THROW(platform::ReadFileBytes(path), EFOpenError);
    EXPECT_TRUE(NamesIn(scratch.Root().native()).empty());
}

}  // namespace
}  // namespace wksbind
