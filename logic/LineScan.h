// The fast paths of the line scan: finding line ends and the lines that may
// be section headers or IP lines, and the MAC text kept in place. Private to
// the reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "logic/Simd.h"

namespace wksbind::detail {

inline bool IsLineEnd(char16_t c) {
    return c == u'\r' || c == u'\n' || c == u'\0';
}

inline bool IsLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

inline bool IsKeyLineStart(char16_t c) {
    return c == u'[' || c == u'I';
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

// The first CR, LF or NUL byte in [p, end), or end. Bytes up to 0D are the
// only candidates.
inline const char* FindLineEnd(const char* p, const char* const end) {
#if defined(WKSBIND_SSE2)
    const __m128i highestCandidate = _mm_set1_epi8(0x0D);
    const auto candidatesAt = [&](const char* at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i low = _mm_subs_epu8(block, highestCandidate);
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_setzero_si128())));
    };
    // Thirty-two bytes at a time: a key line mostly ends within the first,
    // whatever its length.
    for (; end - p >= 32; p += 32) {
        for (auto candidates = candidatesAt(p) | candidatesAt(p + 16) << 16; candidates != 0;
             candidates &= candidates - 1) {
            const char* const at = p + __builtin_ctz(candidates);
            if (IsLineEnd(static_cast<char16_t>(*at))) return at;
        }
    }
#else
    constexpr std::uint64_t kEachByte = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    for (; end - p >= 8; p += 8) {
        std::uint64_t block;
        std::memcpy(&block, p, sizeof block);
        if (((block - kEachByte * 0x0E) & ~block & kHighBits) == 0) continue;
        for (int k = 0; k < 8; ++k) {
            if (IsLineEnd(static_cast<char16_t>(p[k]))) return p + k;
        }
    }
#endif
    for (; p != end; ++p) {
        if (IsLineEnd(static_cast<char16_t>(*p))) return p;
    }
    return end;
}

// The first place in [from, end) that holds U+0000 or begins a line the scan
// may want: every line that begins with "[" or "IpAddr=" is found, and some
// other lines that begin with "I" may be. end when there is none. from[-1]
// must belong to the text.
const char16_t* FindKeyLineOrNul(const char16_t* from, const char16_t* end);
// The same in bytes that write ASCII as ASCII.
const char* FindKeyLineOrNul(const char* from, const char* end);

// The MAC text of a section name: characters 1-2, 3-4, 5-6, 7-8, 9-10 and the
// last two, joined by "-". 001A2B3C4D5E gives 00-1A-2B-3C-4D-5E. It is never
// longer than 17 units, so it is kept in place.
class MacText {
  public:
    MacText() = default;
    explicit MacText(std::u16string_view sectionName) { Set(sectionName); }
    // Makes this the MAC text of another section name, in place. The name
    // may be given in bytes that are all ASCII.
    void Set(std::u16string_view sectionName) { SetFrom(sectionName); }
    void Set(std::string_view asciiSectionName) { SetFrom(asciiSectionName); }
    std::u16string_view View() const { return {units_, size_}; }

  private:
    template <class Unit>
    void SetFrom(std::basic_string_view<Unit> name) {
        size_ = 0;
        const auto unit = [](Unit c) { return static_cast<char16_t>(c); };
        if (name.size() >= 10) {  // every pair whole: the usual twelve digits and longer
            for (size_t pair = 0; pair < 5; ++pair) {
                units_[3 * pair] = unit(name[2 * pair]);
                units_[3 * pair + 1] = unit(name[2 * pair + 1]);
                units_[3 * pair + 2] = u'-';
            }
            units_[15] = unit(name[name.size() - 2]);
            units_[16] = unit(name[name.size() - 1]);
            size_ = 17;
            return;
        }
        // Cut(start, count) of the rule, with `start` counted from 0.
        const auto put = [&](std::basic_string_view<Unit> piece) {
            for (Unit c : piece) units_[size_++] = unit(c);
        };
        for (size_t start = 0; start < 10; start += 2) {
            if (start < name.size()) put(name.substr(start, 2));
            units_[size_++] = u'-';
        }
        put(name.size() < 2 ? name : name.substr(name.size() - 2));
    }

    char16_t units_[17] = {};
    size_t size_ = 0;
};

}  // namespace wksbind::detail
