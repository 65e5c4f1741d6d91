// What a POSIX host provides for the text the system hands over and takes:
// file names, arguments and messages. (Windows hands over UTF-16.)
#pragma once

#include <string>
#include <string_view>

namespace wksbind::platform {

#ifndef _WIN32
// POSIX hosts: file names, arguments and messages are bytes in the locale's
// character set (LC_ALL, LC_CTYPE or LANG; UTF-8 when it names none). The
// decoding keeps every byte: one that is no character of the set becomes the
// lone surrogate U+DC00 + byte, which the path encoding turns back into that
// byte, so a name reaches the file system as the bytes it came as. A path
// with a character the set lacks names no file (open and create fail).
std::u16string DecodeSystemText(std::string_view bytes);

// Text for the terminal: escaped bytes as they came, a character the set
// lacks as "?".
std::string EncodeSystemText(std::u16string_view text);
#endif

}  // namespace wksbind::platform
