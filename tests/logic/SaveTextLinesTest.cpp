/*
 * Checks how lines become the bytes of a text or batch file and how those bytes reach the disk.
 * EncodeTextFile is compared with bytes spelled out by hand, and TextFileEncoder, which hands out
 * its output in pieces, is compared with EncodeTextFile. The SaveTextLines tests then work in a
 * scratch folder and look at the content, at the failure message and at what else lies in the
 * folder afterwards. The code page guard has to be in place before anything is encoded, since the
 * page decides both the bytes and the mark.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "CodePageGuard.h"
#include "TestFiles.h"
#include "logic/BindingFormats.h"
#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/TextFileOutput.h"
#include "logic/WorkstationReader.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace wksbind {
namespace {

using testing::CodePageGuard;
using testing::ReadBytes;
using testing::ScratchFolder;

// The whole script for an empty binding list: BuildArpScript still gives these two lines.
const char kEmptyBatch[] = "@echo off\r\narp.exe -d\r\n";

struct EncodeCase {
    const char* what;
    unsigned codePage;
    Lines lines;
    std::string bytes;
    // Cases that leave this out are plain text, the kind that gets a mark under UTF-8.
    FileKind kind = FileKind::Text;
};

TEST(EncodeTextFile, EveryLineEndsInCrLf) {
    // Literals are split in front of digits, as in "\xF6" "12", because a hex escape swallows
    // every hex digit that follows it. With no lines at all, a text file under UTF-8 still
    // consists of its three mark bytes.
    const EncodeCase cases[] = {
        {"no lines, 1252", 1252, {}, ""},
        {"no lines, UTF-8 gets its mark", 65001, {}, "\xEF\xBB\xBF"},
        {"empty list's batch, 1252", 1252, BuildArpScript({}), kEmptyBatch},
        {"empty list's batch, 936", 936, BuildArpScript({}), kEmptyBatch},
        {"empty list's batch, UTF-8", 65001, BuildArpScript({}),
         std::string("\xEF\xBB\xBF") + kEmptyBatch},
        {"empty lines", 1252, {u"", u""}, "\r\n\r\n"},
        {"summary line, 936", 936, {u"共读出12条记录"}, "\xB9\xB2\xB6\xC1\xB3\xF6" "12\xCC\xF5\xBC\xC7\xC2\xBC\r\n"},
        {"summary line, UTF-8", 65001, {u"共读出1条记录"},
         "\xEF\xBB\xBF\xE5\x85\xB1\xE8\xAF\xBB\xE5\x87\xBA" "1\xE6\x9D\xA1\xE8\xAE\xB0\xE5\xBD\x95\r\n"},
        // cmd.exe would take a mark for part of "@echo off".
        {"a batch under UTF-8 has no mark", 65001, BuildArpScript({}), kEmptyBatch, FileKind::Batch},
        {"no lines of a batch under UTF-8", 65001, {}, "", FileKind::Batch},
        {"a batch under 1252", 1252, BuildArpScript({}), kEmptyBatch, FileKind::Batch},
        {"a batch under 936", 936, {u"共读出12条记录"}, "\xB9\xB2\xB6\xC1\xB3\xF6" "12\xCC\xF5\xBC\xC7\xC2\xBC\r\n", FileKind::Batch},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one round, so each case is encoded under its own page.
        const CodePageGuard codePage(c.codePage);
        EXPECT_EQ(EncodeTextFile(c.lines, c.kind), c.bytes);
    }
}

// Runs of ASCII are copied in pieces of their own and the rest is converted:
// nothing may be lost or doubled where they meet, in short runs or long ones.
TEST(EncodeTextFile, LongOutputKeepsEveryCharacter) {
    struct Case {
        const char* what;
        unsigned codePage;
        std::u16string tail;
        std::string tailBytes;
        std::string mark;
    };
    const Case cases[] = {
        {"936", 936, u"共", "\xB9\xB2", ""},
        {"UTF-8, with a surrogate pair", 65001, u"共\U0001F600", "\xE5\x85\xB1\xF0\x9F\x98\x80",
         "\xEF\xBB\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CodePageGuard codePage(c.codePage);
        Lines lines;
        std::string expected = c.mark;
        for (size_t i = 0; i < 20000; ++i) {
            // Every thousandth line is long, from 9000 characters at i = 0 to 28000 at i = 19000;
            // the others run from 0 to 36. Where i % 37 is 0 the line is usually the tail alone,
            // so the only ASCII between two converted parts is CR LF.
            const size_t ascii = i % 1000 == 0 ? 9000 + i : i % 37;
            lines.push_back(std::u16string(ascii, u'a') + c.tail);
            expected += std::string(ascii, 'a') + c.tailBytes + "\r\n";
        }
        // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print strings of more than half
        // a million characters.
        EXPECT_TRUE(EncodeTextFile(lines) == expected);
    }
}

// A line given as ASCII bytes is written as the same line given as text, in
// code pages that keep ASCII and in one that does not (EBCDIC), across the
// encoder's pieces and longer than one; each piece ends behind a line.
TEST(TextFileEncoder, AsciiLineGivesTheBytesOfTheSameText) {
    Lines lines{u"@echo off"};
    for (int n = 0; n < 3000; ++n) {
        lines.push_back(u"arp.exe -s 10.0.0.1 " + std::u16string(n % 40, u'A'));
    }
    lines.push_back(u"");
    // Longer than all the short lines before it on their own, to go past the size of one piece.
    lines.push_back(std::u16string(70000, u'x'));
    lines.push_back(u"exit");
    for (unsigned codePage : {1252u, 936u, 65001u, 500u}) {
        SCOPED_TRACE(codePage);
#ifdef _WIN32
        // A Windows installation may lack a page, and then there is nothing to compare.
        if (!IsValidCodePage(codePage)) continue;
#endif
        const CodePageGuard guard(codePage);
        // Encoded under the guard's page because LF has a different byte in EBCDIC; a fixed "\r\n"
        // would be wrong for page 500.
        const std::string lineEnd = platform::EncodeAnsi(u"\r\n");
        std::string bytes;
        TextFileEncoder encoder([&](std::string_view piece) {
            EXPECT_EQ(piece.substr(piece.size() - lineEnd.size()), lineEnd);
            bytes.append(piece);
        });
        // The first and last lines go in as text and those between as ASCII bytes, so the switch
        // is tested in both directions.
        encoder.Add(lines.front());
        for (size_t i = 1; i + 1 < lines.size(); ++i) {
            // Narrows each unit to one char, which loses nothing because these lines are pure
            // ASCII.
            encoder.AddAscii(std::string(lines[i].begin(), lines[i].end()));
        }
        encoder.Add(lines.back());
        encoder.Finish();
        // Compared after Finish, when the encoder has handed out all its pieces. Neither side
        // names a file kind, so under 65001 both begin with the mark.
        EXPECT_TRUE(bytes == EncodeTextFile(lines));
    }
}

TEST(EncodeTextFile, CharactersTheCodePageLacksStillGiveAFile) {
    const CodePageGuard western(1252);
    // Three Chinese characters, the digit, three more and CR LF make 3 + 1 + 3 + 2 = 9 bytes,
    // which puts the digit at index 3 and the line end at 7. The substitute's own value is left
    // open.
    const std::string bytes = EncodeTextFile({u"共读出1条记录"});
    // One substitute byte per Chinese character, the digit, and CR LF.
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(bytes.substr(3, 1), "1");
    EXPECT_EQ(bytes.substr(7), "\r\n");
}

class SaveTextLinesTest : public ::testing::Test {
protected:
    // Only the target itself may remain: no temporary file.
    void ExpectOnlyTargetIn(std::u16string_view name) {
        // The listing has one name per line, so a leftover file would add a line and break the
        // equality.
        EXPECT_EQ(testing::Show(folder_.Listing()), testing::Show(std::u16string(name) + u"\n"));
    }

    ScratchFolder folder_;
    const CodePageGuard western_{1252};
};

TEST_F(SaveTextLinesTest, WritesTheExactBytes) {
    const std::u16string path = folder_.Path(u"MACIP.BAT");
    SaveTextLines(path, BuildArpScript({}));
    EXPECT_EQ(ReadBytes(path), kEmptyBatch);
    ExpectOnlyTargetIn(u"MACIP.BAT");
}

TEST_F(SaveTextLinesTest, EmptyTextGivesAnEmptyFile) {
    const std::u16string path = folder_.Write(u"MACIP.TXT", "old content");
    SaveTextLines(path, {});
    EXPECT_EQ(ReadBytes(path), "");
}

TEST_F(SaveTextLinesTest, ReplacesALongerFileEntirely) {
    // The new content is 32 bytes long; writing over the old file without cutting it would leave a
    // tail of x.
    const std::u16string path = folder_.Write(u"MACIP.TXT", std::string(10000, 'x'));
    SaveTextLines(path, {u"192.168.0.11 00:1A:2B:3C:4D:5E"});
    EXPECT_EQ(ReadBytes(path), "192.168.0.11 00:1A:2B:3C:4D:5E\r\n");
    ExpectOnlyTargetIn(u"MACIP.TXT");
}

TEST_F(SaveTextLinesTest, NameWithoutExtensionIsKept) {
    const std::u16string path = folder_.Path(u"macip");
    SaveTextLines(path, {u"x"});
    EXPECT_EQ(ReadBytes(path), "x\r\n");
    ExpectOnlyTargetIn(u"macip");
}

// Gives the message of the expected failure, or an empty text after noting that none came. The
// text "new" differs from the "old" that callers put in the target, so a partial save would show.
std::u16string ExpectCreateFailure(const std::u16string& path) {
    try {
        SaveTextLines(path, {u"new"});
    } catch (const EFCreateError& failure) {
        return failure.Message();
    }
    ADD_FAILURE() << "no creation failure for " << testing::Show(path);
    return {};
}

TEST_F(SaveTextLinesTest, MissingFolderRaisesTheCreationFailure) {
    const std::u16string path = folder_.Path(u"missing/MACIP.BAT");
    const std::u16string message = ExpectCreateFailure(path);
    // The message must name the path the caller asked for, not that of some temporary file.
    const std::u16string head =
        u"Cannot create file \"" + std::filesystem::path(path).make_preferred().u16string() + u"\". ";
    EXPECT_EQ(testing::Show(message.substr(0, head.size())), testing::Show(head));
    EXPECT_GT(message.size(), head.size());
    EXPECT_NE(message.back(), u'.');
    // The missing folder must not be created on the way.
    EXPECT_EQ(folder_.Listing(), u"");
}

TEST_F(SaveTextLinesTest, FolderAsTargetIsRefusedAndKept) {
    std::filesystem::create_directory(folder_.Path(u"MACIP.BAT"));
    EXPECT_THAT(testing::Show(ExpectCreateFailure(folder_.Path(u"MACIP.BAT"))),
                ::testing::StartsWith("Cannot create file \""));
    EXPECT_TRUE(std::filesystem::is_directory(folder_.Path(u"MACIP.BAT")));
    ExpectOnlyTargetIn(u"MACIP.BAT");
}

#ifdef _WIN32
TEST_F(SaveTextLinesTest, TargetHeldOpenElsewhereKeepsItsBytes) {
    const std::u16string path = folder_.Write(u"MACIP.BAT", "old");
    // Share mode 0 keeps others from opening the file while this handle lives.
    const HANDLE holder = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_READ,
                                      0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_THAT(testing::Show(ExpectCreateFailure(path)),
                ::testing::StartsWith("Cannot create file \"" + testing::Show(path) + "\". "));
    // Has to come before ReadBytes, which could not open the file either while it is held.
    CloseHandle(holder);
    EXPECT_EQ(ReadBytes(path), "old");
    ExpectOnlyTargetIn(u"MACIP.BAT");
}

TEST_F(SaveTextLinesTest, ReadOnlyTargetKeepsItsBytes) {
    const std::u16string path = folder_.Write(u"MACIP.BAT", "old");
    const auto* wide = reinterpret_cast<const wchar_t*>(path.c_str());
    SetFileAttributesW(wide, FILE_ATTRIBUTE_READONLY);
    ExpectCreateFailure(path);
    // Cleared again because Windows refuses to delete a read-only file, which would get in the way
    // of tidying up.
    SetFileAttributesW(wide, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(path), "old");
    ExpectOnlyTargetIn(u"MACIP.BAT");
}

// Paths beyond MAX_PATH (260 characters) are read and saved all the same.
TEST_F(SaveTextLinesTest, PathLongerThanMaxPathWorks) {
    const auto wide = [](const std::u16string& path) {
        return reinterpret_cast<const wchar_t*>(path.c_str());
    };
    std::vector<std::u16string> folders{u"\\\\?\\" + folder_.Root().u16string()};
    // Five nested folders, a to e, each adding a separator and 60 letters: 305 characters on top
    // of the root.
    for (char16_t letter = u'a'; letter < u'f'; ++letter) {
        folders.push_back(folders.back() + u"\\" + std::u16string(60, letter));
        ASSERT_TRUE(CreateDirectoryW(wide(folders.back()), nullptr));
    }
    // Drops the four prefix characters, so SaveTextLines and ReadWorkstationFile get a plain long
    // path and must cope by themselves.
    const std::u16string path = folders.back().substr(4) + u"\\MACIP.TXT";
    ASSERT_GT(path.size(), 300u);
    SaveTextLines(path, {u"[AABBCCDDEEFF]", u"IpAddr=1.2.3.4"});
    SaveTextLines(path, {u"[AABBCCDDEEFF]", u"IpAddr=1.2.3.5"});
    EXPECT_EQ(ReadWorkstationFile(path), Lines{u"1.2.3.5 AA-BB-CC-DD-EE-FF"});

    EXPECT_TRUE(DeleteFileW(wide(u"\\\\?\\" + path)));
    // Goes from the deepest folder upwards, since a folder must be empty to be removed, and stops
    // at the scratch root.
    while (folders.size() > 1) {
        EXPECT_TRUE(RemoveDirectoryW(wide(folders.back())));
        folders.pop_back();
    }
}

TEST_F(SaveTextLinesTest, SummaryLineUnderTheChineseCodePage) {
    const CodePageGuard chinese(936);
    const std::u16string path = folder_.Path(u"MACIP.TXT");
    SaveTextLines(path, {u"共读出2条记录"});
    EXPECT_EQ(ReadBytes(path), "\xB9\xB2\xB6\xC1\xB3\xF6" "2\xCC\xF5\xBC\xC7\xC2\xBC\r\n");
}
#endif

}  // namespace
}  // namespace wksbind
