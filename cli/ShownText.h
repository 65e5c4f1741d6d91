// Text from outside (a file's IP and MAC texts, a file name) as messages and
// reports show it: a terminal must not take part of it for a command.
#pragma once

#include <string>
#include <string_view>

namespace wksbind::cli {

// `text` with each control character (U+0000 to U+001F, U+007F to U+009F)
// written as "\x" and two upper-case hexadecimal digits: ESC is "\x1B".
std::u16string ShownText(std::u16string_view text);

}  // namespace wksbind::cli
