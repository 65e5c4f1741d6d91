/*
 * Checks how FormatMacText cuts a section name into a MAC text, whatever the name's length or
 * characters, and how SummaryLine puts a count into its sentence.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "logic/WorkstationReader.h"

namespace wksbind {
namespace {

struct MacCase {
    std::u16string_view name;
    std::u16string_view mac;
};

// Five pieces of two characters are taken from the front, empty once the name runs out, and the
// sixth is the name's last two. So "ABC" gives AB, C, three empty pieces and BC.
TEST(FormatMacText, FollowsTheCutRuleForEveryLength) {
    const MacCase cases[] = {
        {u"001A2B3C4D5E", u"00-1A-2B-3C-4D-5E"},
        {u"001a2b3c4d5e", u"00-1a-2b-3c-4d-5e"},
        {u"", u"-----"},
        {u"A", u"A-----A"},
        {u"ABC", u"AB-C----BC"},
        {u"AABBCCDDEE", u"AA-BB-CC-DD-EE-EE"},
        {u"AABBCCDDEEF", u"AA-BB-CC-DD-EE-EF"},
        {u"001A2B3C4D5E6F", u"00-1A-2B-3C-4D-6F"},
        {u"001A2B3C4D5E]", u"00-1A-2B-3C-4D-E]"},
        {u"001A2B3C4D5E] ", u"00-1A-2B-3C-4D-] "},
        {u"001A2B3C4D5", u"00-1A-2B-3C-4D-D5"},
        {u"00-1A-2B-3C-4D-5E", u"00--1-A--2B--3-5E"},
        {u"General", u"Ge-ne-ra-l--al"},
    };
    for (const MacCase& c : cases) {
        SCOPED_TRACE(testing::Show(c.name));
        EXPECT_EQ(FormatMacText(c.name), c.mac);
    }
}

TEST(SummaryLine, WritesTheCountInPlainDigits) {
    EXPECT_EQ(SummaryLine(1), u"共读出1条记录");
    EXPECT_EQ(SummaryLine(12), u"共读出12条记录");
    EXPECT_EQ(SummaryLine(100000), u"共读出100000条记录");
}

}  // namespace
}  // namespace wksbind
