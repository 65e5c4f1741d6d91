// What a host provides for text in the ANSI code page: which code page that
// is, and the conversions to and from it, as Windows makes them.
#pragma once

#include <string>
#include <string_view>

namespace wksbind::platform {

// The code page that stands for the system's ANSI code page. Queried from the
// system at first use and kept for the rest of the run, unless overridden.
unsigned AnsiCodePage();

// Makes `codePage` stand for the ANSI code page from now on (the command-line
// tool's --codepage, and tests). 0 goes back to the system's code page.
void OverrideAnsiCodePage(unsigned codePage);

// True when the conversions below work with `codePage` as the ANSI code page
// (Windows: IsValidCodePage; POSIX hosts: iconv converts its character set
// both ways).
bool IsSupportedCodePage(unsigned codePage);

// Code pages whose conversions carry a shift state from one character to the
// next (ISO-2022, HZ, UTF-7, ISCII): an ASCII byte may stand for something
// else, and a text is converted in one piece.
constexpr bool KeepsShiftState(unsigned codePage) {
    switch (codePage) {
        case 50220:
        case 50221:
        case 50222:
        case 50225:
        case 50227:
        case 50229:
        case 52936:
        case 65000:
            return true;
        default:
            return codePage >= 57002 && codePage <= 57011;
    }
}

// Decodes bytes in the ANSI code page. Never fails: an unmapped sequence
// becomes a replacement character.
std::u16string DecodeAnsi(std::string_view bytes);

// True when the ANSI code page is UTF-8 or a single-byte code page in which
// every byte below 0x80 is that ASCII character and no other byte is an
// ASCII character: its lines can be found and told apart in the bytes
// themselves.
bool AnsiCodePageKeepsAscii();

// True when the ANSI code page is 936 as both hosts convert it: a lead byte
// (81 to FE) and the byte behind it, whatever that is but NUL, make one
// character; every other byte below 0x80 is that ASCII character. Its lines
// can be found in the bytes once a CR or LF taken as a second byte is told
// from a line break.
bool AnsiCodePagePairsLeadBytes();

// Encodes text in the ANSI code page. Never fails: a character the code page
// lacks becomes its best-fit or default character on Windows, "?" for each of
// its code units on POSIX hosts.
std::string EncodeAnsi(std::u16string_view text);

}  // namespace wksbind::platform
