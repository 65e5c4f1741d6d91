// POSIX hosts: the code pages other than UTF-8 converted as Windows converts
// them, through iconv and tables of its answers.
#pragma once

#include <string>
#include <string_view>

namespace wksbind::platform {

// Never fails: an unmapped sequence becomes a replacement character.
std::u16string DecodeInCodePage(unsigned codePage, std::string_view bytes);

// Never fails: a character the code page lacks becomes "?" for each of its
// code units.
std::string EncodeInCodePage(unsigned codePage, std::u16string_view text);

// True for a single-byte code page in which every byte below 0x80 is that
// ASCII character and no other byte is an ASCII character.
bool KeepsAsciiInSingleBytes(unsigned codePage);

// True for 936 as iconv's GBK, which decodes as Windows does: a lead byte
// (81 to FE) and the byte behind it make one character.
bool PairsLeadBytes(unsigned codePage);

}  // namespace wksbind::platform
