#include "cli/WindowsArguments.h"

namespace wksbind::cli {
namespace {

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The position after the program's name and the blanks behind it.
size_t SkipProgramName(std::u16string_view line) {
    size_t at = 0;
    if (!line.empty() && line[0] == u'"') {
        const size_t close = line.find(u'"', 1);
        at = close == std::u16string_view::npos ? line.size() : close + 1;
    } else {
        while (at < line.size() && !IsBlank(line[at])) ++at;
    }
    while (at < line.size() && IsBlank(line[at])) ++at;
    return at;
}

// Gives what the quote at `at` stands for, after `backslashes` backslashes.
void TakeQuote(std::u16string_view line, size_t& at, size_t backslashes, bool& quoted,
               std::u16string& arg) {
    arg.append(backslashes / 2, u'\\');
    ++at;
    if (backslashes % 2 == 1) {
        arg += u'"';
    } else if (quoted && at < line.size() && line[at] == u'"') {
        arg += u'"';
        ++at;
        quoted = false;
    } else {
        quoted = !quoted;
    }
}

// Reads one argument from `at` up to the blank that ends it, which it leaves.
std::u16string TakeArgument(std::u16string_view line, size_t& at) {
    std::u16string arg;
    bool quoted = false;
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
        size_t backslashes = 0;
        while (at < line.size() && line[at] == u'\\') ++backslashes, ++at;
        if (at < line.size() && line[at] == u'"') {
            TakeQuote(line, at, backslashes, quoted, arg);
        } else if (backslashes > 0) {
            arg.append(backslashes, u'\\');
        } else {
            arg += line[at++];
        }
    }
    return arg;
}

}  // namespace

std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line) {
    std::vector<std::u16string> args;
    size_t at = SkipProgramName(line);
    while (at < line.size()) {
        args.push_back(TakeArgument(line, at));
        while (at < line.size() && IsBlank(line[at])) ++at;
    }
    return args;
}

}  // namespace wksbind::cli
