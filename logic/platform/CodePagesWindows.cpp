// Windows: the system's ANSI code page (GetACP) and its conversions
// (MultiByteToWideChar, WideCharToMultiByte).
#include <windows.h>

#include <algorithm>

#include "logic/Utf.h"
#include "logic/platform/CodePages.h"

namespace wksbind::platform {
namespace {

constexpr unsigned kUtf8 = 65001;
// Conversions go in pieces that fit the int lengths of the Win32 calls.
constexpr size_t kPiece = size_t{1} << 28;

unsigned overrideCodePage = 0;

// The end of the next piece of ANSI bytes: behind a line feed where there is
// one, which no code page uses inside a multi-byte character.
size_t PieceEnd(std::string_view bytes) {
    if (bytes.size() <= kPiece) return bytes.size();
    const size_t feed = bytes.rfind('\n', kPiece - 1);
    return feed == std::string_view::npos ? kPiece : feed + 1;
}

// The end of the next piece of UTF-16 text, never inside a surrogate pair.
size_t PieceEnd(std::u16string_view text) {
    if (text.size() <= kPiece) return text.size();
    return text[kPiece - 1] >= 0xD800 && text[kPiece - 1] <= 0xDBFF ? kPiece - 1 : kPiece;
}

// Whether every byte from 01 to 7F is that ASCII character in `codePage`.
bool DecodesAsciiAsIs(unsigned codePage) {
    char bytes[0x7F];
    wchar_t text[0x7F];
    for (int b = 1; b <= 0x7F; ++b) bytes[b - 1] = static_cast<char>(b);
    if (MultiByteToWideChar(codePage, 0, bytes, 0x7F, text, 0x7F) != 0x7F) return false;
    for (int b = 1; b <= 0x7F; ++b) {
        if (text[b - 1] != b) return false;
    }
    return true;
}

// Whether no byte from 80 to FF is an ASCII character in the single-byte
// `codePage` (20127 drops the high bit).
bool DecodesHighBytesBeyondAscii(unsigned codePage) {
    char bytes[0x80];
    wchar_t text[0x80];
    for (int b = 0; b < 0x80; ++b) bytes[b] = static_cast<char>(0x80 + b);
    if (MultiByteToWideChar(codePage, 0, bytes, 0x80, text, 0x80) != 0x80) return false;
    return std::all_of(text, text + 0x80, [](wchar_t c) { return c >= 0x80; });
}

// Whether 936 converts as the reader's byte path for it takes it to: ASCII
// as it is, the lead bytes 81 to FE and no others, and a lead byte that takes
// a CR or an LF behind it into one character but leaves a NUL alone.
bool PairsAsTheReaderTakesIt() {
    constexpr unsigned kChinese = 936;
    if (!DecodesAsciiAsIs(kChinese) || IsDBCSLeadByteEx(kChinese, 0x80) ||
        IsDBCSLeadByteEx(kChinese, 0xFF)) {
        return false;
    }
    // Each lead byte in front of a CR, an LF and a NUL: three characters,
    // and the NUL.
    constexpr int kLeads = 0xFE - 0x81 + 1, kBytesPerLead = 6, kUnitsPerLead = 4;
    char bytes[kLeads * kBytesPerLead];
    for (int i = 0; i < kLeads; ++i) {
        const char lead = static_cast<char>(0x81 + i);
        if (!IsDBCSLeadByteEx(kChinese, static_cast<BYTE>(lead))) return false;
        const char pairs[kBytesPerLead] = {lead, '\r', lead, '\n', lead, '\0'};
        std::copy(pairs, pairs + kBytesPerLead, bytes + i * kBytesPerLead);
    }
    wchar_t text[kLeads * kUnitsPerLead];
    if (MultiByteToWideChar(kChinese, 0, bytes, sizeof bytes, text, kLeads * kUnitsPerLead) !=
        kLeads * kUnitsPerLead) {
        return false;
    }
    for (int i = 0; i < kLeads; ++i) {
        if (text[i * kUnitsPerLead + 3] != L'\0') return false;
    }
    return true;
}

}  // namespace

unsigned AnsiCodePage() {
    if (overrideCodePage != 0) return overrideCodePage;
    static const unsigned system = GetACP();
    return system;
}

void OverrideAnsiCodePage(unsigned codePage) {
    overrideCodePage = codePage;
}

bool IsSupportedCodePage(unsigned codePage) {
    return IsValidCodePage(codePage) != 0;
}

std::u16string DecodeAnsi(std::string_view bytes) {
    const unsigned codePage = AnsiCodePage();
    if (codePage == kUtf8) return Utf8ToUtf16(bytes);
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t end = PieceEnd(bytes);
        const int length = static_cast<int>(end);
        const size_t at = text.size();
        text.resize(at + end);  // never more characters than bytes
        const int made = MultiByteToWideChar(codePage, 0, bytes.data(), length,
                                             reinterpret_cast<wchar_t*>(&text[at]), length);
        text.resize(at + static_cast<size_t>(made));
        bytes.remove_prefix(end);
    }
    return text;
}

bool AnsiCodePageKeepsAscii() {
    const unsigned codePage = AnsiCodePage();
    if (codePage == kUtf8) return true;
    if (KeepsShiftState(codePage) || !DecodesAsciiAsIs(codePage)) return false;
    // Only single-byte code pages: in a multi-byte one a lead byte may take
    // the CR or LF behind it as its second byte.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b))) return false;
    }
    return DecodesHighBytesBeyondAscii(codePage);
}

bool AnsiCodePagePairsLeadBytes() {
    // Asked of the system once: the lines of 936 are found in the bytes only
    // where its conversion is the one the reader expects.
    static const bool pairs = PairsAsTheReaderTakesIt();
    return AnsiCodePage() == 936 && pairs;
}

std::string EncodeAnsi(std::u16string_view text) {
    const unsigned codePage = AnsiCodePage();
    if (codePage == kUtf8) return Utf16ToUtf8(text);
    std::string bytes;
    while (!text.empty()) {
        const size_t end = PieceEnd(text);
        const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
        const int length = static_cast<int>(end);
        const int size =
            WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(size));
        WideCharToMultiByte(codePage, 0, wide, length, &bytes[at], size, nullptr, nullptr);
        text.remove_prefix(end);
    }
    return bytes;
}

}  // namespace wksbind::platform
