#include "logic/Utf.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wksbind {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

struct LeadByte {
    int length;         // bytes in the sequence; 0 when the byte cannot lead
    unsigned char low;  // range of the second byte
    unsigned char high;
};

LeadByte Classify(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogates
    if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};
}

char16_t* PutCodePoint(char16_t* dst, char32_t cp) {
    if (cp < 0x10000) {
        *dst++ = static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    return dst;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view bytes) {
    // Never more code units than bytes: written in place, then cut to length.
    std::u16string out(bytes.size(), u'\0');
    char16_t* dst = out.data();
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            const size_t ascii = WidenAscii(s + i, n - i, dst);
            dst += ascii;
            i += ascii;
            continue;
        }
        const LeadByte lead = Classify(s[i]);
        if (lead.length == 0) {
            *dst++ = kReplacement;
            ++i;
            continue;
        }
        char32_t cp = s[i] & (0x7F >> lead.length);
        unsigned char low = lead.low, high = lead.high;
        int taken = 1;
        while (taken < lead.length && i + taken < n && s[i + taken] >= low &&
               s[i + taken] <= high) {
            cp = cp << 6 | (s[i + taken] & 0x3F);
            low = 0x80;
            high = 0xBF;
            ++taken;
        }
        if (taken == lead.length) {
            dst = PutCodePoint(dst, cp);
        } else {
            *dst++ = kReplacement;  // the maximal ill-formed subpart
        }
        i += taken;
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 0x80) {
            const size_t ascii = AsciiRunLength(text.substr(i));
            AppendNarrowed(out, text.substr(i, ascii));
            i += ascii - 1;
            continue;
        }
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

size_t WidenAscii(const unsigned char* bytes, size_t size, char16_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; size - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        if (_mm_movemask_epi8(block) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(block, zero));
    }
#endif
    for (; i < size && bytes[i] < 0x80; ++i) out[i] = bytes[i];
    return i;
}

size_t AsciiRunLength(std::u16string_view text) {
    constexpr std::uint64_t kHighBits = 0xFF80FF80FF80FF80u;
    size_t i = 0;
    for (; text.size() - i >= 4; i += 4) {
        std::uint64_t block;
        std::memcpy(&block, text.data() + i, sizeof block);
        if ((block & kHighBits) != 0) break;
    }
    while (i < text.size() && text[i] < 0x80) ++i;
    return i;
}

void AppendNarrowed(std::string& out, std::u16string_view ascii) {
    const size_t at = out.size();
    out.resize(at + ascii.size());
    char* dst = &out[at];
    for (size_t k = 0; k < ascii.size(); ++k) dst[k] = static_cast<char>(ascii[k]);
}

}  // namespace wksbind
