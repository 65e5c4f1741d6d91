// The arguments of a Windows command line, split as CommandLineToArgvW
// splits them, without loading shell32 (whose start under Wine and on old
// systems costs more than the rest of a small conversion):
//   - the program's name ends at the first blank (space or tab), or, when it
//     begins with a quote, at the next quote; nothing in it is escaped;
//   - blanks outside quotes separate the other arguments;
//   - 2n backslashes and a quote give n backslashes, and the quote opens or
//     closes a quoted part; 2n+1 backslashes and a quote give n backslashes
//     and a literal quote; other backslashes stand for themselves;
//   - inside a quoted part, two quotes give one literal quote and close it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wksbind::cli {

// The arguments after the program's name.
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line);

}  // namespace wksbind::cli
