#include <gtest/gtest.h>

#include "cli/WindowsArguments.h"
#include "logic/Utf.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

namespace wksbind::cli {
namespace {

struct SplitCase {
    std::u16string line;
    std::vector<std::u16string> args;  // after the program's name
};

const SplitCase kSplitCases[] = {
    {u"", {}},
    {u"wksbind-cli", {}},
    {u"wksbind-cli   \t ", {}},
    {u"wksbind-cli -o out.txt wks.ini", {u"-o", u"out.txt", u"wks.ini"}},
    {u"wksbind-cli a\t\tb  c", {u"a", u"b", u"c"}},
    // The program's name: quoted up to the next quote, backslashes as they are.
    {u"\"C:\\Program Files\\wksbind-cli.exe\" wks.ini", {u"wks.ini"}},
    {u"\"C:\\dir\\\" x", {u"x"}},
    {u"\"unclosed name", {}},
    {u"C:\\a\\b.exe \"\"", {u""}},
    // Quoted parts, also within a word.
    {u"p \"D:\\三楼 机房\\wks.ini\"", {u"D:\\三楼 机房\\wks.ini"}},
    {u"p a\"b c\"d e", {u"ab cd", u"e"}},
    {u"p \"\" \"\"", {u"", u""}},
    {u"p \"open to the end", {u"open to the end"}},
    // Backslashes: literal unless a quote follows.
    {u"p C:\\dir\\ \\\\server\\share", {u"C:\\dir\\", u"\\\\server\\share"}},
    {u"p a\\\\\\b", {u"a\\\\\\b"}},
    {u"p \\\"x\\\"", {u"\"x\""}},
    {u"p a\\\\\"b c\"", {u"a\\b c"}},
    {u"p a\\\\\\\"b", {u"a\\\"b"}},
    {u"p \"C:\\dir\\\\\" next", {u"C:\\dir\\", u"next"}},
    {u"p \"ends in a backslash\\", {u"ends in a backslash\\"}},
    // Two quotes inside a quoted part: one literal quote, and the part ends.
    {u"p \"a\"\"b c\"", {u"a\"b", u"c"}},
    {u"p \"\"\"\"", {u"\""}},
    {u"p \"\"\"\" x", {u"\" x"}},
    {u"p \"\"\"a b\"\"\"", {u"\"a", u"b\""}},
    {u"p \"\"\"\"\"\"", {u"\"\""}},
    {u"p a\"\"b", {u"ab"}},
    // Characters beyond the basic plane, and a tab inside quotes.
    {u"p \"𠀀\t𠀁\" 𠀂", {u"𠀀\t𠀁", u"𠀂"}},
};

std::string Shown(const std::vector<std::u16string>& args) {
    std::string shown;
    for (const auto& arg : args) shown += "[" + Utf16ToUtf8(arg) + "]";
    return shown;
}

TEST(SplitWindowsCommandLine, SplitsAsTheSystemDoes) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(Utf16ToUtf8(c.line));
        EXPECT_EQ(Shown(SplitWindowsCommandLine(c.line)), Shown(c.args));
    }
}

#ifdef _WIN32
// The system's own split of the same lines (its program name aside, which it
// makes from the module's path when the line is empty).
TEST(SplitWindowsCommandLine, AgreesWithCommandLineToArgvW) {
    for (const SplitCase& c : kSplitCases) {
        if (c.line.empty()) continue;
        SCOPED_TRACE(Utf16ToUtf8(c.line));
        int count = 0;
        wchar_t** words =
            CommandLineToArgvW(reinterpret_cast<const wchar_t*>(c.line.c_str()), &count);
        ASSERT_NE(words, nullptr);
        std::vector<std::u16string> system;
        for (int i = 1; i < count; ++i)
            system.emplace_back(reinterpret_cast<const char16_t*>(words[i]));
        LocalFree(words);
        EXPECT_EQ(Shown(SplitWindowsCommandLine(c.line)), Shown(system));
    }
}
#endif

}  // namespace
}  // namespace wksbind::cli
