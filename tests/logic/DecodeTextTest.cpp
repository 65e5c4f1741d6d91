/*
 * Gives DecodeText byte strings and compares the UTF-16 that comes back, first by the mark at the
 * front, then by the ANSI code page when there is none. The code page is process-wide state: a
 * CodePageGuard sets it for its scope and takes the override away at the end, so each guard must
 * outlive the decoding it is meant for. The last two tests hold no guard, since they look at the
 * code page the system itself gives, and skip unless WKSBIND_EXPECTED_ACP is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "CodePageGuard.h"
#include "TestFiles.h"
#include "logic/Platform.h"
#include "logic/TextFileOutput.h"
#include "logic/WorkstationReader.h"

namespace wksbind {
namespace {

using testing::CodePageGuard;

// Both texts own their characters and may hold NULs. A literal with a NUL inside needs its length
// spelled out, or the string would end at the NUL.
struct DecodeCase {
    const char* what;
    std::string bytes;
    std::u16string text;
};

void ExpectDecodes(const DecodeCase& c) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeText(c.bytes), c.text);
}

TEST(DecodeText, ByteOrderMarksPickTheEncodingAndAreSkipped) {
    // Matters for the cases that fall back to ANSI: the cut mark EF BB must come out as the two
    // 1252 characters U+00EF and U+00BB.
    const CodePageGuard western(1252);
    const DecodeCase cases[] = {
        {"no bytes", "", u""},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", u""},
        {"UTF-16LE mark alone", "\xFF\xFE", u""},
        {"UTF-16BE mark alone", "\xFE\xFF", u""},
        {"UTF-8", "\xEF\xBB\xBF[A]\r\n\xE5\x85\xB1", u"[A]\r\n共"},
        {"UTF-8 four-byte character", "\xEF\xBB\xBF\xF0\x9F\x98\x80", u"\U0001F600"},
        {"UTF-16LE", std::string("\xFF\xFE[\0A\0\x71\x51", 8), u"[A共"},
        {"UTF-16BE", std::string("\xFE\xFF\0[\0A\x51\x71", 8), u"[A共"},
        {"UTF-16 drops an odd last byte", std::string("\xFF\xFE" "A\0B", 5), u"A"},
        {"UTF-16 passes a lone surrogate", std::string("\xFF\xFE\x00\xD8", 4), u"\xD800"},
        {"FF FE 00 00 is UTF-16 with a NUL", std::string("\xFF\xFE\0\0", 4),
         std::u16string(1, u'\0')},
        {"a cut mark is ANSI text", "\xEF\xBB", u"\u00EF\u00BB"},
        {"a UTF-8 mark in the middle is ANSI text", "A\xEF\xBB\xBF", u"A\u00EF\u00BB\u00BF"},
    };
    for (const DecodeCase& c : cases) ExpectDecodes(c);
}

// A malformed sequence after a UTF-8 mark costs only itself: it becomes
// U+FFFD and everything around it is kept.
TEST(DecodeText, MalformedUtf8BecomesReplacementCharacters) {
    // The number of U+FFFD follows how far a sequence was valid. E5 85 is a good beginning cut
    // short and gives one; in F4 90 80 80 the 90 may not follow F4, so each of the four bytes
    // gives its own.
    const DecodeCase cases[] = {
        {"stray continuation byte", "\xEF\xBB\xBF" "a\x80" "b", u"a\uFFFDb"},
        {"byte that never starts a sequence", "\xEF\xBB\xBF" "a\xFF" "b", u"a\uFFFDb"},
        {"cut two-byte sequence at the end", "\xEF\xBB\xBF" "a\xC3", u"a\uFFFD"},
        {"cut three-byte sequence before ASCII", "\xEF\xBB\xBF\xE5\x85" "b", u"\uFFFDb"},
        {"overlong encoding", "\xEF\xBB\xBF\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const DecodeCase& c : cases) ExpectDecodes(c);
}

TEST(DecodeText, TextWithoutMarkUsesTheAnsiCodePage) {
    {
        const CodePageGuard western(1252);
        ExpectDecodes({"1252 euro sign and e acute", "\x80\xE9", u"\u20AC\u00E9"});
        // The same three bytes are the single character U+5171 behind a UTF-8 mark; here each is
        // looked up alone, 85 giving U+2026.
        ExpectDecodes({"UTF-8 without a mark is still ANSI", "\xE5\x85\xB1", u"\u00E5\u2026\u00B1"});
        ExpectDecodes({"UTF-16 without a mark keeps its zero bytes", std::string("[\0", 2),
                       std::u16string(u"[\0", 2)});
    }
    {
        const CodePageGuard chinese(936);
        ExpectDecodes({"936 double-byte characters", "\xB9\xB2\xB6\xC1", u"共读"});
        // The replacement character is the system's choice.
        const std::u16string cut = DecodeText("A\xB9");
        // Stops the test here on a wrong length, because the next lines index both units.
        ASSERT_EQ(cut.size(), 2u);
        EXPECT_EQ(cut[0], u'A');
        EXPECT_TRUE(cut[1] == u'\uFFFD' || cut[1] == u'?') << static_cast<int>(cut[1]);
    }
    {
        const CodePageGuard utf8(65001);
        // Ill-formed bytes are replaced just as they are behind a mark.
        ExpectDecodes({"65001 without a mark", "\xE5\x85\xB1\xFF", u"共\uFFFD"});
    }
}

// Long texts are decoded piece by piece: every character must come out once,
// wherever the pieces end, four-byte characters and ill-formed bytes included.
TEST(DecodeText, LongTextKeepsEveryCharacter) {
    struct Case {
        const char* what;
        unsigned codePage;
        std::string mark;
        std::string letterBytes;  // "a"
        std::string tailBytes;
        std::u16string tail;
    };
    // The UTF-16 letters contain a zero byte, hence the explicit length of 2.
    const std::string ascii = "a", low = std::string("a\0", 2), high = std::string("\0a", 2);
    const Case cases[] = {
        {"UTF-8, four-byte character", 1252, "\xEF\xBB\xBF", ascii, "\xF0\x9F\x98\x80",
         u"\U0001F600"},
        {"UTF-8, cut sequence", 1252, "\xEF\xBB\xBF", ascii, "\xE5\x85", u"\uFFFD"},
        {"65001 without a mark", 65001, "", ascii, "\xE5\x85\xB1", u"共"},
        {"1252", 1252, "", ascii, "\x80", u"\u20AC"},
        {"936", 936, "", ascii, "\xB9\xB2", u"共"},
        {"UTF-16LE", 1252, "\xFF\xFE", low, std::string("\x71\x51\x3D\xD8\x00\xDE", 6),
         u"共\U0001F600"},
        {"UTF-16BE", 1252, "\xFE\xFF", high, std::string("\x51\x71\xD8\x3D\xDE\x00", 6),
         u"共\U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CodePageGuard codePage(c.codePage);
        std::string bytes = c.mark;
        std::u16string text;
        for (size_t i = 0; i < 6000; ++i) {
            // Run lengths of 0 to 18 keep shifting where the tail falls, and every thousandth run
            // is long, from 5000 letters at i = 0 to 10000 at i = 5000. A run of 0, as at i = 19,
            // puts two tails side by side.
            const size_t letters = i % 1000 == 0 ? 5000 + i : i % 19;
            for (size_t k = 0; k < letters; ++k) bytes += c.letterBytes;
            bytes += c.tailBytes;
            text += std::u16string(letters, u'a') + c.tail;
        }
        // Compared as a bool so that a failure does not print texts of about a hundred thousand
        // characters.
        EXPECT_TRUE(DecodeText(bytes) == text);
    }
}

// The Windows build takes the ANSI code page from the system; tests run it
// once per locale, and the locale's code page is given to the test.
TEST(SystemCodePage, IsTheOneTheLocaleGives) {
    const char* expected = std::getenv("WKSBIND_EXPECTED_ACP");
    if (expected == nullptr) GTEST_SKIP() << "run without an expected code page";
    EXPECT_EQ(platform::AnsiCodePage(), static_cast<unsigned>(std::atoi(expected)));
}

TEST(SystemCodePage, ChineseOneSavesTheSummaryLineInTwoBytesPerCharacter) {
    const char* expected = std::getenv("WKSBIND_EXPECTED_ACP");
    if (expected == nullptr || std::atoi(expected) != 936) GTEST_SKIP() << "not under code page 936";
    // Six Chinese characters at two bytes, two digits at one and the CR LF make 16 bytes.
    EXPECT_EQ(EncodeTextFile({u"共读出12条记录"}),
              "\xB9\xB2\xB6\xC1\xB3\xF6" "12\xCC\xF5\xBC\xC7\xC2\xBC\r\n");
}

}  // namespace
}  // namespace wksbind
