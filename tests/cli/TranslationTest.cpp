// Formatted fills a translated message's directives: in order, or by number
// where a translation puts the arguments in another order.
#include <gtest/gtest.h>

#include "cli/Translation.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

struct FormatCase {
    const char16_t* pattern;
    const char16_t* expected;
};

TEST(Formatted, FillsEachDirectiveWithItsArgument) {
    const FormatCase cases[] = {
        {u"binding %d: %s", u"binding 7: bad"},
        {u"%2$s, binding %1$d", u"bad, binding 7"},  // reordered by a translation
        {u"%1$d and %1$d", u"7 and 7"},
        {u"100%% %s", u"100% 7"},
        {u"%s%s%s", u"7bad%s"},   // a directive without an argument stays
        {u"%x %s %", u"%x 7 %"},  // not one of ours, or cut off: kept
        {u"%3$s", u"%3$s"},       // no third argument
        {u"no directives", u"no directives"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.pattern));
        EXPECT_EQ(Utf16ToUtf8(Formatted(c.pattern, {u"7", u"bad"})), Utf16ToUtf8(c.expected));
    }
}

// An argument is never read for directives: a file name may hold "%s".
TEST(Formatted, TakesArgumentsAsTheyAre) {
    EXPECT_EQ(Formatted(u"\"%s\" (%s)", {u"%s%1$s%%", u"x"}), u"\"%s%1$s%%\" (x)");
}

// A failure gets one full stop of its language: a Chinese system's reason
// that ends in "。" gets no second one; in English the window's rule stands.
TEST(WithFullStop, AddsTheLanguagesFullStopOnlyWhereNoneEndsTheMessage) {
    const struct {
        const char16_t* message;
        const char16_t* fullStop;
        const char16_t* expected;
    } cases[] = {
        {u"无法打开文件 \"Z:\\三楼.ini\"。找不到文件。", u"。",
         u"无法打开文件 \"Z:\\三楼.ini\"。找不到文件。"},
        {u"数据写入出错", u"。", u"数据写入出错。"},
        {u"no input", u"。", u"no input。"},
        {u"权限不够)", u"。", u"权限不够)"},  // ends at or below "."
        {u"", u"。", u""},
        {u"Cannot open file \"x\". File not found", u".",
         u"Cannot open file \"x\". File not found."},
        {u"ends in a stop.", u".", u"ends in a stop."},
        {u"找不到文件。", u".", u"找不到文件。."},  // as the window's error box shows it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.message));
        EXPECT_EQ(Utf16ToUtf8(WithFullStop(c.message, c.fullStop)), Utf16ToUtf8(c.expected));
    }
}

// Until the language is chosen, the English stands, with English plurals.
TEST(Tr, IsEnglishUntilTheLanguageIsChosen) {
    EXPECT_EQ(Tr("unknown option \"%s\""), u"unknown option \"%s\"");
    EXPECT_EQ(TrPlural("%d text", "%d texts", 1), u"%d text");
    EXPECT_EQ(TrPlural("%d text", "%d texts", 2), u"%d texts");
    EXPECT_EQ(TrPlural("%d text", "%d texts", 0), u"%d texts");
}

}  // namespace
}  // namespace wksbind::cli
