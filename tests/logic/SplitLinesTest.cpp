/*
 * Runs SplitLines over a table of texts: CR LF, CR and LF each close a line, a rest without a
 * break still counts if it is not empty, and a NUL ends the text.
 */
#include <gtest/gtest.h>

#include "TestFiles.h"
#include "logic/WorkstationReader.h"

namespace wksbind {
namespace {

struct SplitCase {
    const char* what;
    std::u16string text;
    Lines lines;
};

TEST(SplitLines, CutsAtEveryKindOfLineBreak) {
    // Only CR followed by LF is one break, so in "a\n\rb" the CR closes a second, empty line.
    // Texts with a NUL state their length, or they would be cut there.
    const SplitCase cases[] = {
        {"empty text", u"", {}},
        {"one line without a break", u"a", {u"a"}},
        {"CR LF", u"a\r\nb\r\n", {u"a", u"b"}},
        {"lone CR", u"a\rb\r", {u"a", u"b"}},
        {"lone LF", u"a\nb\n", {u"a", u"b"}},
        {"LF CR ends a line and an empty one", u"a\n\rb", {u"a", u"", u"b"}},
        {"CR CR", u"a\r\rb", {u"a", u"", u"b"}},
        {"break at the very end adds nothing", u"a\r\n", {u"a"}},
        {"break alone", u"\r\n", {u""}},
        {"empty lines kept", u"\n\nx", {u"", u"", u"x"}},
        {"blanks kept", u" a \t\r\n", {u" a \t"}},
        {"NUL ends the text", std::u16string(u"ab\0cd\nef", 8), {u"ab"}},
        {"NUL at the start", std::u16string(u"\0ab", 3), {}},
        {"NUL right after a break", std::u16string(u"ab\n\0cd", 6), {u"ab"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SplitLines(c.text), c.lines);
    }
}

}  // namespace
}  // namespace wksbind
