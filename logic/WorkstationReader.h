// Reader of the diskless-boot server's workstation file (wks.ini).
//
// The file is read whole, decoded (DecodeText) and cut into lines
// (SplitLines). Only two kinds of line matter; both tests are exact, code
// unit by code unit, with no trimming and no case folding:
//
//   [name...     a section header: the first character is "[". The section
//                name is the line without its first and its last character,
//                whatever the last one is. It makes the current MAC text.
//   IpAddr=ip    an IP line: its first seven characters are "IpAddr=". It
//                makes one binding line: ip, one blank, the current MAC text.
//
// Every other line is ignored, including lines that start with a blank or a
// tab. The current MAC text is empty until the first header, so an IP line
// before any header gives the IP text and a blank alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wksbind {

using Lines = std::vector<std::u16string>;

// The binding lines of the workstation file at `path`, in file order.
// Raises EFOpenError when the file cannot be opened.
Lines ReadWorkstationFile(const std::u16string& path);

// The lines of the text file at `path`. Raises EFOpenError.
Lines LoadTextLines(const std::u16string& path);

// Decodes a file's bytes by its byte-order mark: EF BB BF is UTF-8, FF FE
// UTF-16LE, FE FF UTF-16BE (each mark skipped); anything else is the ANSI code
// page. Never fails: ill-formed UTF-8 and unmapped ANSI bytes become U+FFFD
// (or the code page's replacement); an odd last byte of UTF-16 is dropped.
std::u16string DecodeText(std::string_view bytes);

// Cuts text into lines: CR LF, a lone CR and a lone LF each end a line; a
// break at the very end adds no empty line; the first U+0000 ends the text.
Lines SplitLines(std::u16string_view text);

// The first CR, LF or U+0000 in [p, end), or end.
inline const char16_t* FindLineEnd(const char16_t* p, const char16_t* const end) {
    for (;;) {
        // Whole blocks past, as long as none holds a unit below U+000E,
        // which CR, LF and U+0000 all are.
#if defined(__SSE2__)
        const __m128i highestSkipped = _mm_set1_epi16(0x0D);
        while (end - p >= 8) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i low =
                _mm_cmpeq_epi16(_mm_subs_epu16(block, highestSkipped), _mm_setzero_si128());
            if (_mm_movemask_epi8(low) != 0) break;
            p += 8;
        }
#else
        constexpr std::uint64_t kEachUnit = 0x0001000100010001u;
        constexpr std::uint64_t kHighBits = 0x8000800080008000u;
        while (end - p >= 4) {
            std::uint64_t block;
            std::memcpy(&block, p, sizeof block);
            if (((block - kEachUnit * 0x0E) & ~block & kHighBits) != 0) break;
            p += 4;
        }
#endif
        const char16_t* const stop = end - p >= 8 ? p + 8 : end;
        for (; p != stop; ++p) {
            if (*p == u'\r' || *p == u'\n' || *p == u'\0') return p;
        }
        if (p == end) return p;
    }
}

// Calls `visit` with each line of `text`, as SplitLines cuts them, without
// copying the lines.
template <class Visit>
void ForEachLine(std::u16string_view text, Visit&& visit) {
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p != end && *p != u'\0') {
        const char16_t* start = p;
        p = FindLineEnd(p, end);
        visit(std::u16string_view(start, static_cast<size_t>(p - start)));
        if (p != end && *p == u'\r') ++p;
        if (p != end && *p == u'\n') ++p;
    }
}

// The binding lines of already decoded text (the scan of ReadWorkstationFile).
Lines ScanWorkstationText(std::u16string_view text);

// The MAC text of a section name: characters 1-2, 3-4, 5-6, 7-8, 9-10 and the
// last two, joined by "-". 001A2B3C4D5E gives 00-1A-2B-3C-4D-5E.
std::u16string FormatMacText(std::u16string_view sectionName);

// "共读出<count>条记录".
std::u16string SummaryLine(unsigned long long count);

}  // namespace wksbind
