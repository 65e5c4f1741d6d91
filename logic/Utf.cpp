/*
 * Converts between UTF-8 and UTF-16, turning ill-formed input into U+FFFD instead of failing.
 * Decoding rests on DecodeUtf8Piece, which reports how many bytes it took, so that a caller can
 * offer a cut sequence again with the bytes behind it; Utf8ToUtf16 walks a whole string that way.
 * Both directions pass runs of ASCII to WidenAscii or NarrowAscii, which work in SSE2 blocks where
 * that is built in and finish with a plain loop. Nothing is kept between two calls.
 */
#include "logic/Utf.h"

#include <algorithm>

#include "logic/Simd.h"

namespace wksbind {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
// Must stay above three: a piece that is not the last may leave up to three bytes of a cut
// sequence untaken, and Utf8ToUtf16 would stop advancing if they were the whole piece.
constexpr size_t kPiece = 4096;  // code units converted between two appends

struct LeadByte {
    int length;         // bytes in the sequence; 0 when the byte cannot lead
    unsigned char low;  // range of the second byte
    unsigned char high;
};

// C0 and C1 could only begin overlong forms, and F5 and up nothing within U+10FFFF, so they lead
// nothing; nor do the continuation bytes 80 to BF. The narrowed second byte after E0 and F0 shuts
// out overlong forms too: E0 9F would encode a value below U+0800.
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
        // U+1F600 leaves 0xF600 here: the upper bits, 0x3D, give D83D and the lower ten, 0x200,
        // give DE00.
        cp -= 0x10000;
        *dst++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *dst++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
    return dst;
}

}  // namespace

// The output never needs more than n units: one byte makes at most one unit, and only a sequence
// of four makes two.
size_t DecodeUtf8Piece(const unsigned char* s, size_t n, bool last, char16_t* out, size_t& used) {
    char16_t* dst = out;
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
        // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for a length of
        // two, three or four.
        char32_t cp = s[i] & (0x7F >> lead.length);
        unsigned char low = lead.low, high = lead.high;
        int taken = 1;
        while (taken < lead.length && i + taken < n && s[i + taken] >= low &&
               s[i + taken] <= high) {
            cp = cp << 6 | (s[i + taken] & 0x3F);
            // Only the second byte has a narrowed range.
            low = 0x80;
            high = 0xBF;
            ++taken;
        }
        if (taken == lead.length) {
            dst = PutCodePoint(dst, cp);
        } else if (i + taken == n && !last) {
            break;  // cut by the end of the piece: the next piece decides
        } else {
            *dst++ = kReplacement;  // the maximal ill-formed subpart
        }
        // Steps past the accepted bytes only, so the byte that broke a sequence is read afresh: E2
        // 41 gives U+FFFD and then "A".
        i += taken;
    }
    used = i;
    return static_cast<size_t>(dst - out);
}

std::u16string Utf8ToUtf16(std::string_view bytes) {
    // Decoded piece by piece into a small buffer and appended, so the text
    // is written once; never more code units than bytes.
    std::u16string text;
    text.reserve(bytes.size());
    char16_t piece[kPiece];
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
        const size_t size = std::min(kPiece, bytes.size() - i);
        size_t used = 0;
        text.append(piece, DecodeUtf8Piece(s + i, size, i + size == bytes.size(), piece, used));
        i += used;
    }
    return text;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 0x80) {
            // The count is at least one here, and the loop's own ++i makes up for the one taken
            // off.
            i += AppendLeadingAscii(out, text.substr(i)) - 1;
            continue;
        }
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // The ++i steps over the low surrogate: D83D DE00 gives 0x10000 + 0xF400 + 0x200,
            // which is U+1F600.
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
#if defined(WKSBIND_SSE2)
    const __m128i zero = _mm_setzero_si128();
    for (; size - i >= 16; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        if (_mm_movemask_epi8(block) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(block, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(block, zero));
    }
    // Sixteen or more left means that the loop above met a non-ASCII byte, which the plain loop
    // below then finds. Of 29 ASCII bytes, 13 are left at i = 16: the loads cover 16 to 23 and 21
    // to 28, and units 21 to 23 are stored twice with the same values.
    if (size - i >= 8 && size - i < 16) {
        // Eight to fifteen bytes left: the first eight and the last eight,
        // overlapping, when all of them are ASCII.
        const size_t last = size - 8;
        const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + last));
        if (_mm_movemask_epi8(_mm_or_si128(first, second)) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(first, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + last),
                             _mm_unpacklo_epi8(second, zero));
            return size;
        }
    }
#endif
    for (; i < size && bytes[i] < 0x80; ++i) out[i] = bytes[i];
    return i;
}

size_t NarrowAscii(const char16_t* units, size_t size, char* out) {
    size_t i = 0;
#if defined(WKSBIND_SSE2)
    // A unit has none of these bits exactly when it is below 0x80.
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; size - i >= 16; i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
        const __m128i high = _mm_and_si128(_mm_or_si128(first, second), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) != 0xFFFF) break;
        // The packing saturates, but units below 0x80 fit a byte unchanged.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
    }
    if (size - i >= 8 && size - i < 16) {
        // Eight to fifteen units left: the first eight and the last eight,
        // overlapping, when all of them are ASCII.
        const size_t last = size - 8;
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + last));
        const __m128i high = _mm_and_si128(_mm_or_si128(first, second), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF) {
            // Stores eight bytes, not sixteen, so nothing is written behind out + size.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, first));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + last),
                             _mm_packus_epi16(second, second));
            return size;
        }
    }
#endif
    for (; i < size && units[i] < 0x80; ++i) out[i] = static_cast<char>(units[i]);
    return i;
}

size_t AppendLeadingAscii(std::string& out, std::u16string_view text) {
    char piece[kPiece];
    size_t done = 0;
    while (done < text.size()) {
        const size_t size = std::min(kPiece, text.size() - done);
        const size_t ascii = NarrowAscii(text.data() + done, size, piece);
        out.append(piece, ascii);
        done += ascii;
        // A short count means that a non-ASCII unit ended the run; after a full piece the run may
        // go on.
        if (ascii < size) break;
    }
    return done;
}

}  // namespace wksbind
