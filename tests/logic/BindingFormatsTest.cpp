/*
 * The tests hold the two output forms of a binding list to exact texts: the ARP batch script, as
 * lines and as single lines in bytes, and the router list. The script must pass over a line with a
 * character outside a small safe set, while the router list keeps every line and only changes
 * hyphens. Both the line check and the byte form are run over every UTF-16 code unit and compared
 * with one plain character test, at lengths and places where code working on blocks could differ
 * from it.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "logic/BindingFormats.h"

namespace wksbind {
namespace {

// No "exit" here: it is written only when the list has at least one binding, even if that one is
// then left out.
TEST(BuildArpScript, EmptyListGivesTheTwoOpeningLinesOnly) {
    EXPECT_EQ(BuildArpScript({}), (Lines{u"@echo off", u"arp.exe -d"}));
}

TEST(BuildArpScript, WritesEveryBatchSafeLineInOrder) {
    // Out of address order, with a duplicate and a binding without a MAC: nothing is sorted,
    // merged or trimmed, and letter case stays.
    const Lines bindings{u"192.168.0.12 00-1A-2B-3C-4D-5F", u"192.168.0.11 00-1a-2b-3c-4d-5e",
                         u"192.168.0.11 00-1a-2b-3c-4d-5e", u"192.168.0.13 "};
    EXPECT_EQ(BuildArpScript(bindings), (Lines{
                                            u"@echo off",
                                            u"arp.exe -d",
                                            u"arp.exe -s 192.168.0.12 00-1A-2B-3C-4D-5F",
                                            u"arp.exe -s 192.168.0.11 00-1a-2b-3c-4d-5e",
                                            u"arp.exe -s 192.168.0.11 00-1a-2b-3c-4d-5e",
                                            u"arp.exe -s 192.168.0.13 ",
                                            u"exit",
                                        }));
}

// Only letters, digits, ".", "-", ":" and blanks reach the batch; any other
// character could end the arp command and start another one.
TEST(BuildArpScript, LeavesOutLinesThatAreNotBatchSafe) {
    const std::u16string unsafe[] = {
        u"1.2.3.4&calc 00-11-22-33-44-55", u"1.2.3.4 %PATH%", u"1.2.3.4 \"x\"",
        u"1.2.3.4 (x)",  u"1.2.3.4\t00-11-22-33-44-55", u"1.2.3.4 共",
        u"1.2.3.4 a|b",  u"1.2.3.4 a>b",  u"1.2.3.4 a^b", u"1.2.3.4 \uFFFD",
        u"1.2.3.4 a\r\nb",
    };
    // The unsafe line stands between two safe ones, so the test also shows that leaving it out
    // neither ends the script nor touches its neighbours.
    for (const std::u16string& line : unsafe) {
        SCOPED_TRACE(testing::Show(line));
        EXPECT_FALSE(IsBatchSafe(line));
        EXPECT_EQ(BuildArpScript({u"10.0.0.1 AA", line, u"10.0.0.2 BB"}),
                  (Lines{u"@echo off", u"arp.exe -d", u"arp.exe -s 10.0.0.1 AA",
                         u"arp.exe -s 10.0.0.2 BB", u"exit"}));
    }
    // The list is not empty, so "exit" follows although no arp line was written.
    EXPECT_EQ(BuildArpScript({u"a&b"}), (Lines{u"@echo off", u"arp.exe -d", u"exit"}));
    EXPECT_TRUE(IsBatchSafe(u"Az09.-: "));
    // An empty text has no character that breaks the rule, so it passes.
    EXPECT_TRUE(IsBatchSafe(u""));
}

// The plain reference for the block-wise checks, one character at a time. A character newly
// allowed in the batch has to be added here too, or both exhaustive tests fail on it.
bool IsSafeCharacter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u':' || c == u' ';
}

// Lengths around the eight and sixteen units that are checked together.
constexpr size_t kLengthsAroundBlocks[] = {1, 7, 8, 9, 15, 16, 17, 30, 31, 32, 33};

// Every code unit, at the start, in the middle and at the end of lines of
// lengths around the units that are checked together.
TEST(IsBatchSafe, HoldsForExactlyTheSafeCharactersWhereverTheyStand) {
    const auto safe = IsSafeCharacter;
    for (size_t length : kLengthsAroundBlocks) {
        // For length 1 all three places are 0; for 17 they are 0, 8 and 16, the last one being the
        // single unit left after a block of sixteen.
        for (size_t at : {size_t{0}, length / 2, length - 1}) {
            std::u16string line(length, u'7');
            // The counter is wider than a code unit: a char16_t would wrap from 0xFFFF to 0 and
            // the loop would not end.
            for (char32_t c = 0; c <= 0xFFFF; ++c) {
                line[at] = static_cast<char16_t>(c);
                if (IsBatchSafe(line) != safe(line[at])) {
                    ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << std::dec
                                  << " at " << at << " of " << length;
                    // Stops at the first mismatch; a broken check could otherwise report tens of
                    // thousands of them.
                    return;
                }
            }
        }
    }
}

TEST(ArpScriptLineBytes, GivesTheBatchLineInAsciiBytes) {
    struct Case {
        std::u16string_view ip, mac;
        const char* line;  // nullptr: not batch-safe
    };
    // An empty IP or MAC is batch-safe and leaves its blank in place. The last two texts catch a
    // check made after narrowing to bytes: U+0141 would pass as 0x41, the letter "A".
    const Case cases[] = {
        {u"192.168.0.12", u"00-1A-2B-3C-4D-5F", "arp.exe -s 192.168.0.12 00-1A-2B-3C-4D-5F"},
        {u"10.0.0.1", u"", "arp.exe -s 10.0.0.1 "},
        {u"", u"AA-BB-CC-DD-EE-FF", "arp.exe -s  AA-BB-CC-DD-EE-FF"},
        {u"1.2.3.4&calc", u"00-11-22-33-44-55", nullptr},
        {u"1.2.3.4", u"00-11-22-33-44-5\u0141", nullptr},  // its low byte is "A"
        {u"1.2.3.4", u"\uFF41A-BB-CC-DD-EE-FF", nullptr},  // its low byte is "a"
    };
    // Longer than any expected line and kept across the cases, so a call that appends, or
    // overwrites only the front, shows up.
    std::string line = "left over from another line, longer than this one";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Show(std::u16string(c.ip) + u" " + std::u16string(c.mac)));
        const bool safe = ArpScriptLineBytes(c.ip, c.mac, line);
        // An assertion that ends the test, because the comparison below must not be reached with a
        // null expected line.
        ASSERT_EQ(safe, c.line != nullptr);
        if (safe) {
            EXPECT_EQ(line, c.line);
        }
    }
}

// Every code unit at the start, in the middle and at the end of an IP or a
// MAC text: the line is made exactly when both are batch-safe.
TEST(ArpScriptLineBytes, HoldsForExactlyTheSafeCharactersWhereverTheyStand) {
    std::string line;
    for (size_t length : kLengthsAroundBlocks) {
        for (size_t at : {size_t{0}, length / 2, length - 1}) {
            std::u16string text(length, u'7');
            for (char32_t c = 0; c <= 0xFFFF; ++c) {
                text[at] = static_cast<char16_t>(c);
                const bool safe = IsSafeCharacter(text[at]);
                std::string bytes(length, '7');
                // Exact only for safe characters, which all lie below 0x80. For the others the
                // byte is meaningless, and the checks below do not look at it.
                bytes[at] = static_cast<char>(c);
                const bool asIp = ArpScriptLineBytes(text, u"AA", line);
                // The line's text counts only when the call reports success; after a refusal its
                // content is left open.
                const bool ipRight =
                    asIp == safe && (!safe || line == "arp.exe -s " + bytes + " AA");
                // The same text now stands as the MAC, behind a one-character IP, so it starts at
                // another offset of the line.
                const bool asMac = ArpScriptLineBytes(u"1", text, line);
                const bool macRight = asMac == safe && (!safe || line == "arp.exe -s 1 " + bytes);
                if (!ipRight || !macRight) {
                    ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << std::dec
                                  << " at " << at << " of " << length
                                  << (ipRight ? " (MAC)" : " (IP)");
                    return;
                }
            }
        }
    }
}

TEST(BuildRouterList, TurnsEveryHyphenIntoAColon) {
    EXPECT_EQ(BuildRouterList({}), Lines{});
    const Lines bindings{u"192.168.0.11 00-1a-2B-3C-4D-5E", u"10.0.0.1 ", u"10-0-0-1 -----",
                         u"1.2.3.4&x 00-11"};
    EXPECT_EQ(BuildRouterList(bindings), (Lines{u"192.168.0.11 00:1a:2B:3C:4D:5E", u"10.0.0.1 ",
                                                u"10:0:0:1 :::::", u"1.2.3.4&x 00:11"}));
}

}  // namespace
}  // namespace wksbind
