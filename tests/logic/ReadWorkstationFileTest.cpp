/*
 * Checks how a workstation list becomes binding lines made of the IP text, a blank and the dashed
 * hardware address. The first test feeds text straight to ScanWorkstationText; the others write
 * bytes into a scratch folder and load them from there, so marks, code pages and line ends come
 * into play. The failure tests share two helpers: ExpectOpenFailure turns the exception into its
 * message, and ExpectOpenMessage checks that message against the full path. Code page 1252 is set
 * for the file tests unless a test sets its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CodePageGuard.h"
#include "TestFiles.h"
#include "logic/Failure.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace wksbind {
namespace {

using testing::CodePageGuard;
using testing::ScratchFolder;

struct ScanCase {
    const char* what;
    std::u16string text;
    Lines bindings;
};

TEST(ScanWorkstationText, MakesOneBindingLinePerIpLine) {
    // A header loses its '[' and its last character, whatever that is; the address takes five
    // pairs from the front and the last two characters as the sixth. So "[001A2B3C4D5E" leaves
    // 001A2B3C4D5, which ends in D5, and a blank behind the bracket makes the last pair "E]". An
    // empty header gives five bare dashes, but an IP line ahead of any header gets no address at
    // all. The NUL case passes its length, 33, because a plain literal would stop at the NUL.
    const ScanCase cases[] = {
        {"two workstations",
         u"[001A2B3C4D5E]\r\nIpAddr=192.168.0.11\r\n[001A2B3C4D5F]\r\nIpAddr=192.168.0.12\r\n",
         {u"192.168.0.11 00-1A-2B-3C-4D-5E", u"192.168.0.12 00-1A-2B-3C-4D-5F"}},
        {"IP line before any header", u"IpAddr=10.0.0.1\n[001A2B3C4D5E]\nIpAddr=10.0.0.2",
         {u"10.0.0.1 ", u"10.0.0.2 00-1A-2B-3C-4D-5E"}},
        {"bracket alone and empty brackets", u"[\nIpAddr=1\n[]\nIpAddr=2",
         {u"1 -----", u"2 -----"}},
        {"blank after the closing bracket", u"[001A2B3C4D5E] \nIpAddr=1", {u"1 00-1A-2B-3C-4D-E]"}},
        {"header without closing bracket", u"[001A2B3C4D5E\nIpAddr=1", {u"1 00-1A-2B-3C-4D-D5"}},
        {"indented header is no header", u"[001A2B3C4D5E]\n [AABBCCDDEEFF]\n\t[X]\nIpAddr=1",
         {u"1 00-1A-2B-3C-4D-5E"}},
        {"other spellings of the key are ignored",
         u"[AABBCCDDEEFF]\nipaddr=1\nIPADDR=2\nIpAddr =3\n IpAddr=4\n\tIpAddr=5\nIpAddr6", {}},
        {"blanks in the IP text stay", u"[AABBCCDDEEFF]\nIpAddr= 10.0.0.1  ",
         {u" 10.0.0.1   AA-BB-CC-DD-EE-FF"}},
        {"empty IP text", u"[AABBCCDDEEFF]\nIpAddr=", {u" AA-BB-CC-DD-EE-FF"}},
        {"two IP lines in one section, repeated sections",
         u"[AABBCCDDEEFF]\nIpAddr=1\nIpAddr=2\n[AABBCCDDEEFF]\nIpAddr=1",
         {u"1 AA-BB-CC-DD-EE-FF", u"2 AA-BB-CC-DD-EE-FF", u"1 AA-BB-CC-DD-EE-FF"}},
        {"section without IP line counts nothing",
         u"[AABBCCDDEEFF]\nName=pc1\n[001122334455]\nIpAddr=2", {u"2 00-11-22-33-44-55"}},
        {"hex digits keep their case", u"[001a2b3c4d5e]\nIpAddr=1", {u"1 00-1a-2b-3c-4d-5e"}},
        {"other keys, comments and blank lines", u";c\n\n[AABBCCDDEEFF]\nName=x\n#IpAddr=9\nIpAddr=1",
         {u"1 AA-BB-CC-DD-EE-FF"}},
        {"NUL ends the text", std::u16string(u"[AABBCCDDEEFF]\nIpAddr=1\0\nIpAddr=2", 33),
         {u"1 AA-BB-CC-DD-EE-FF"}},
        {"empty text", u"", {}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanWorkstationText(c.text), c.bindings);
    }
}

class ReadWorkstationFileTest : public ::testing::Test {
protected:
    ScratchFolder folder_;
    // Fixes the meaning of unmarked bytes, so results do not hang on the machine's own code page.
    // A guard declared inside a test ends before this one does.
    const CodePageGuard western_{1252};
};

// Pure ASCII, so the same bytes serve as ANSI text, as UTF-8 and as the source of the UTF-16
// variants.
const char kWks[] = "[001A2B3C4D5E]\r\nIpAddr=192.168.0.11\r\n[001A2B3C4D5F]\r\nIpAddr=192.168.0.12\r\n";
const Lines kWksBindings{u"192.168.0.11 00-1A-2B-3C-4D-5E", u"192.168.0.12 00-1A-2B-3C-4D-5F"};

// Splits by shift and mask, so the host's byte order does not matter: '[' (U+005B) gives 00 5B
// with the high byte first, otherwise 5B 00. No mark is added; callers that want one put it in
// front.
std::string Utf16Bytes(std::u16string_view text, bool highByteFirst) {
    std::string bytes;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += highByteFirst ? high : low;
        bytes += highByteFirst ? low : high;
    }
    return bytes;
}

TEST_F(ReadWorkstationFileTest, EveryEncodingGivesTheSameBindings) {
    const std::u16string text = Utf8ToUtf16(kWks);
    // LF CR leaves an empty line between the real ones, which must not disturb the scan. The LF
    // and LF CR variants also end without a break, so the last line has to count all the same.
    const struct {
        const char* what;
        std::string bytes;
    } files[] = {
        {"ANSI", kWks},
        {"UTF-8 with mark", std::string("\xEF\xBB\xBF") + kWks},
        {"UTF-16LE with mark", "\xFF\xFE" + Utf16Bytes(text, false)},
        {"UTF-16BE with mark", "\xFE\xFF" + Utf16Bytes(text, true)},
        {"LF line ends", "[001A2B3C4D5E]\nIpAddr=192.168.0.11\n[001A2B3C4D5F]\nIpAddr=192.168.0.12"},
        {"CR line ends", "[001A2B3C4D5E]\rIpAddr=192.168.0.11\r[001A2B3C4D5F]\rIpAddr=192.168.0.12\r"},
        {"LF CR line ends", "[001A2B3C4D5E]\n\rIpAddr=192.168.0.11\n\r[001A2B3C4D5F]\n\rIpAddr=192.168.0.12"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.what);
        EXPECT_EQ(ReadWorkstationFile(folder_.Write(u"wks.ini", file.bytes)), kWksBindings);
    }
}

TEST_F(ReadWorkstationFileTest, UnmarkedUtf16GivesNothing) {
    // The bytes start with 5B 00. Without a mark they are not taken for UTF-16, so the NUL ends
    // the text right behind '[' and no IP line is reached.
    const std::string bytes = Utf16Bytes(Utf8ToUtf16(kWks), false);
    EXPECT_THAT(ReadWorkstationFile(folder_.Write(u"wks.ini", bytes)), ::testing::IsEmpty());
}

// One bad byte must not cost the whole file: every well-formed line still
// gives its binding line.
TEST_F(ReadWorkstationFileTest, MalformedUtf8LosesOnlyTheBadSequence) {
    // FF cannot occur in UTF-8. The mark matters here: without it the bytes would be read in code
    // page 1252, where FF is an ordinary letter.
    const std::string bytes = std::string("\xEF\xBB\xBF") + kWks + "[AABBCCDDEEFF]\r\nIpAddr=10.0.0.\xFF\r\n";
    Lines expected = kWksBindings;
    expected.push_back(u"10.0.0.\uFFFD AA-BB-CC-DD-EE-FF");
    EXPECT_EQ(ReadWorkstationFile(folder_.Write(u"wks.ini", bytes)), expected);
}

TEST_F(ReadWorkstationFileTest, NulByteEndsTheFile) {
    const char content[] = "[AABBCCDDEEFF]\r\nIpAddr=1.1.1.1\0rest\r\nIpAddr=2.2.2.2\r\n";
    // The length is given because a string built from the pointer alone would stop at the inner
    // NUL; the 1 taken off is the literal's own terminator.
    const std::string bytes(content, sizeof content - 1);
    EXPECT_EQ(ReadWorkstationFile(folder_.Write(u"wks.ini", bytes)), Lines{u"1.1.1.1 AA-BB-CC-DD-EE-FF"});
}

TEST_F(ReadWorkstationFileTest, EmptyFileAndMarkAloneGiveNothing) {
    for (const char* bytes : {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        SCOPED_TRACE(testing::Show(Utf8ToUtf16(bytes)));
        EXPECT_THAT(ReadWorkstationFile(folder_.Write(u"wks.ini", bytes)), ::testing::IsEmpty());
    }
}

TEST_F(ReadWorkstationFileTest, ChineseAnsiFileUnder936) {
    const CodePageGuard chinese(936);
    // "[AABBCCDDEEFF]", "Name=共", "IpAddr=1" in code page 936.
    const std::string bytes = "[AABBCCDDEEFF]\r\nName=\xB9\xB2\r\nIpAddr=1\r\n";
    // Compares the loaded lines, since the Name line leaves no trace in the bindings.
    EXPECT_EQ(LoadTextLines(folder_.Write(u"wks.ini", bytes)),
              (Lines{u"[AABBCCDDEEFF]", u"Name=共", u"IpAddr=1"}));
}

TEST_F(ReadWorkstationFileTest, ReadsFromAFolderWithAChineseName) {
    const std::u16string path = folder_.Path(u"无盘") + u"/wks.ini";
    std::filesystem::create_directory(folder_.Path(u"无盘"));
    folder_.Write(u"无盘/wks.ini", kWks);
    EXPECT_EQ(ReadWorkstationFile(path), kWksBindings);
}

// Another exception type passes through and fails the test by itself. ADD_FAILURE is used because
// FAIL cannot stand in a function that returns a value.
std::u16string ExpectOpenFailure(const std::u16string& path) {
    try {
        ReadWorkstationFile(path);
    } catch (const EFOpenError& failure) {
        return failure.Message();
    }
    ADD_FAILURE() << "no open failure for " << testing::Show(path);
    return {};
}

// "Cannot open file "<full path>". <reason without a final full stop>"
void ExpectOpenMessage(const std::u16string& message, const std::u16string& fullPath) {
    const std::u16string head = u"Cannot open file \"" + fullPath + u"\". ";
    // Must stop the helper on a mismatch: with a message shorter than the head, the substr below
    // would throw.
    ASSERT_EQ(message.substr(0, head.size()), head) << testing::Show(message);
    const std::u16string reason = message.substr(head.size());
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(reason.back(), u'.');
    // Rules out a trailing blank, CR or LF, as these are all no greater than U+0020.
    EXPECT_GT(reason.back(), u' ');
}

TEST_F(ReadWorkstationFileTest, MissingFileOrFolderRaisesTheOpenFailure) {
    for (const std::u16string name : {u"missing.ini", u"nofolder/wks.ini"}) {
        SCOPED_TRACE(testing::Show(name));
        const std::u16string path = folder_.Path(name);
        // The message shows the platform's own separators, so on Windows the '/' in the expected
        // path has to become a backslash first.
        ExpectOpenMessage(ExpectOpenFailure(path), std::filesystem::path(path).make_preferred().u16string());
    }
    // A folder that exists is still no readable file and must fail in the same way.
    ExpectOpenMessage(ExpectOpenFailure(folder_.Root().u16string()),
                      std::filesystem::path(folder_.Root()).make_preferred().u16string());
}

TEST_F(ReadWorkstationFileTest, RelativePathIsShownInFull) {
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder_.Root());
    const std::u16string message = ExpectOpenFailure(u"missing.ini");
    // The working folder belongs to the whole process, so it is put back before the message is
    // checked.
    std::filesystem::current_path(here);
    ExpectOpenMessage(message, (folder_.Root() / "missing.ini").make_preferred().u16string());
}

TEST_F(ReadWorkstationFileTest, EmptyPathRaisesTheOpenFailure) {
    // Checks just the start, which leaves open what path the message shows for an empty name.
    EXPECT_THAT(testing::Show(ExpectOpenFailure(u"")), ::testing::StartsWith("Cannot open file \""));
}

#ifdef _WIN32
// The cast relies on wchar_t having 16 bits on Windows. Failure gives INVALID_HANDLE_VALUE, not
// null, and the caller closes the handle.
HANDLE OpenForTest(const std::u16string& path, DWORD access, DWORD share) {
    return CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), access, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(ReadWorkstationFileTest, WriterElsewhereRefusesTheRead) {
    const std::u16string path = folder_.Write(u"wks.ini", kWks);
    // The writer itself allows others to read, so the refusal must come from the reading side,
    // which does not accept a writer next to it.
    const HANDLE writer = OpenForTest(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ExpectOpenMessage(ExpectOpenFailure(path), path);
    CloseHandle(writer);
}

TEST_F(ReadWorkstationFileTest, ReaderElsewhereDoesNotStopTheRead) {
    const std::u16string path = folder_.Write(u"wks.ini", kWks);
    // Shares reading alone, so the read succeeds only if it asks for no write access.
    const HANDLE reader = OpenForTest(path, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadWorkstationFile(path), kWksBindings);
    CloseHandle(reader);
}
#endif

}  // namespace
}  // namespace wksbind
