// UTF-8 <-> UTF-16 conversions used at the edges of the program.
#pragma once

#include <string>
#include <string_view>

namespace wksbind {

// Decodes UTF-8; every ill-formed sequence becomes one U+FFFD (the maximal
// subpart rule), so decoding never fails.
std::u16string Utf8ToUtf16(std::string_view bytes);

// Decodes the UTF-8 of [bytes, bytes + size) into `out`, which has room for
// `size` code units, as Utf8ToUtf16 decodes it, and returns the number of
// code units made. Unless `last`, a sequence cut by the end of the bytes is
// left for the next piece: `used` tells how many bytes were taken.
size_t DecodeUtf8Piece(const unsigned char* bytes, size_t size, bool last, char16_t* out,
                       size_t& used);

// Encodes UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Copies the bytes below 0x80 that `bytes` begins with to `out`, one code
// unit each, and returns how many there were.
size_t WidenAscii(const unsigned char* bytes, size_t size, char16_t* out);

// Copies the code units below U+0080 that [units, units + size) begins with
// to `out`, one byte each, and returns how many there were.
size_t NarrowAscii(const char16_t* units, size_t size, char* out);

// Appends the code units below U+0080 that `text` begins with to `out`, one
// byte each, and returns how many there were.
size_t AppendLeadingAscii(std::string& out, std::u16string_view text);

}  // namespace wksbind
