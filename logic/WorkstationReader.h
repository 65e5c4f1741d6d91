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

#include "logic/Simd.h"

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

inline bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n' || c == u'\0';
}

// The first CR, LF or U+0000 in [p, end), or end. Units below U+000E are the
// only candidates: whole blocks without one are passed over at once.
inline const char16_t* FindLineEnd(const char16_t* p, const char16_t* const end) {
#if defined(WKSBIND_SSE2)
    const __m128i highestCandidate = _mm_set1_epi16(0x0D);
    for (; end - p >= 8; p += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_subs_epu16(block, highestCandidate);
        // Two bits per candidate unit, one for each of its bytes.
        auto candidates =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(low, _mm_setzero_si128())));
        for (; candidates != 0; candidates &= candidates - 1) {
            const char16_t* const at = p + __builtin_ctz(candidates) / 2;
            if (IsLineEnd(*at)) return at;
            candidates &= candidates - 1;
        }
    }
#else
    constexpr std::uint64_t kEachUnit = 0x0001000100010001u;
    constexpr std::uint64_t kHighBits = 0x8000800080008000u;
    for (; end - p >= 4; p += 4) {
        std::uint64_t block;
        std::memcpy(&block, p, sizeof block);
        if (((block - kEachUnit * 0x0E) & ~block & kHighBits) == 0) continue;
        for (int k = 0; k < 4; ++k) {
            if (IsLineEnd(p[k])) return p + k;
        }
    }
#endif
    for (; p != end; ++p) {
        if (IsLineEnd(*p)) return p;
    }
    return end;
}

// The MAC text of a section name: characters 1-2, 3-4, 5-6, 7-8, 9-10 and the
// last two, joined by "-". 001A2B3C4D5E gives 00-1A-2B-3C-4D-5E. It is never
// longer than 17 units, so it is kept in place.
class MacText {
  public:
    MacText() = default;
    explicit MacText(std::u16string_view sectionName) { Set(sectionName); }
    // Makes this the MAC text of another section name, in place.
    void Set(std::u16string_view sectionName);
    std::u16string_view View() const { return {units_, size_}; }

  private:
    char16_t units_[17] = {};
    size_t size_ = 0;
};

namespace detail {

inline bool IsKeyLineStart(char16_t c) {
    return c == u'[' || c == u'I';
}

// The first place in [from, end) that holds U+0000 or begins a line the scan
// may want: every line that begins with "[" or "IpAddr=" is found, and some
// other lines that begin with "I" may be. end when there is none. from[-1]
// must belong to the text.
const char16_t* FindKeyLineOrNul(const char16_t* from, const char16_t* end);

}  // namespace detail

// Calls `visit(ip, mac)` for each IP line of `text`, in file order, with its
// IP text and the current MAC text. Lines are cut as SplitLines cuts them,
// but only the lines that FindKeyLineOrNul stops at are looked at.
template <class Visit>
void ForEachBinding(std::u16string_view text, Visit&& visit) {
    constexpr std::u16string_view kIpKey = u"IpAddr=";
    const char16_t* const begin = text.data();
    const char16_t* const end = begin + text.size();
    if (begin == end || *begin == u'\0') return;
    MacText mac;
    const char16_t* start =
        detail::IsKeyLineStart(*begin) ? begin : detail::FindKeyLineOrNul(begin + 1, end);
    while (start != end && *start != u'\0') {
        const char16_t* const lineEnd = FindLineEnd(start, end);
        const std::u16string_view line(start, static_cast<size_t>(lineEnd - start));
        if (line.front() == u'[') {
            mac.Set(line.substr(1, line.size() >= 2 ? line.size() - 2 : 0));
        } else if (line.substr(0, kIpKey.size()) == kIpKey) {
            visit(line.substr(kIpKey.size()), mac.View());
        }
        if (lineEnd == end || *lineEnd == u'\0') return;
        start = detail::FindKeyLineOrNul(lineEnd + 1, end);
    }
}

// The binding lines of already decoded text (the scan of ReadWorkstationFile).
Lines ScanWorkstationText(std::u16string_view text);

// The MAC text of a section name, as MacText makes it.
std::u16string FormatMacText(std::u16string_view sectionName);

// "共读出<count>条记录".
std::u16string SummaryLine(unsigned long long count);

}  // namespace wksbind
