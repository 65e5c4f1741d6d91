#include "logic/WorkstationReader.h"

#include <algorithm>

#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind {
namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.size() >= mark.size() && bytes.compare(0, mark.size(), mark) == 0;
}

std::u16string DecodeUtf16(std::string_view bytes, bool highByteFirst) {
    // Put together piece by piece in a small buffer and appended, so the text
    // is written once.
    constexpr size_t kPiece = 4096;
    const size_t units = bytes.size() / 2;
    std::u16string text;
    text.reserve(units);
    char16_t piece[kPiece];
    for (size_t done = 0; done < units;) {
        const size_t size = std::min(kPiece, units - done);
        for (size_t i = 0; i < size; ++i, ++done) {
            const auto first = static_cast<unsigned char>(bytes[2 * done]);
            const auto second = static_cast<unsigned char>(bytes[2 * done + 1]);
            piece[i] = static_cast<char16_t>(highByteFirst ? (first << 8 | second)
                                                           : (second << 8 | first));
        }
        text.append(piece, size);
    }
    return text;
}

bool IsLineBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

}  // namespace

std::u16string DecodeText(std::string_view bytes) {
    if (StartsWith(bytes, "\xEF\xBB\xBF")) return Utf8ToUtf16(bytes.substr(3));
    if (StartsWith(bytes, "\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
    if (StartsWith(bytes, "\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
    return platform::DecodeAnsi(bytes);
}

Lines SplitLines(std::u16string_view text) {
    Lines lines;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p != end && *p != u'\0') {
        const char16_t* const start = p;
        p = FindLineEnd(p, end);
        lines.emplace_back(start, static_cast<size_t>(p - start));
        if (p != end && *p == u'\r') ++p;
        if (p != end && *p == u'\n') ++p;
    }
    return lines;
}

Lines LoadTextLines(const std::u16string& path) {
    return SplitLines(DecodeText(platform::ReadFileBytes(path)));
}

void MacText::Set(std::u16string_view name) {
    size_ = 0;
    if (name.size() >= 10) {  // every pair whole: the usual twelve digits and longer
        for (size_t pair = 0; pair < 5; ++pair) {
            units_[3 * pair] = name[2 * pair];
            units_[3 * pair + 1] = name[2 * pair + 1];
            units_[3 * pair + 2] = u'-';
        }
        units_[15] = name[name.size() - 2];
        units_[16] = name[name.size() - 1];
        size_ = 17;
        return;
    }
    // Cut(start, count) of the rule, with `start` counted from 0.
    const auto put = [this](std::u16string_view piece) {
        for (char16_t c : piece) units_[size_++] = c;
    };
    for (size_t start = 0; start < 10; start += 2) {
        if (start < name.size()) put(name.substr(start, 2));
        units_[size_++] = u'-';
    }
    put(name.size() < 2 ? name : name.substr(name.size() - 2));
}

std::u16string FormatMacText(std::u16string_view name) {
    return std::u16string(MacText(name).View());
}

namespace detail {

const char16_t* FindKeyLineOrNul(const char16_t* from, const char16_t* const end) {
#if defined(WKSBIND_SSE2)
    // Eight places at a time, the few that hold "[", "I" before "p" or U+0000
    // are picked out; of those, the ones behind a line break begin a line.
    // A lone "I" at the very end is left to the loop below.
    const __m128i bracket = _mm_set1_epi16(u'['), letterI = _mm_set1_epi16(u'I');
    const __m128i letterP = _mm_set1_epi16(u'p'), zero = _mm_setzero_si128();
    for (; end - from >= 9; from += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
        const __m128i ip =
            _mm_and_si128(_mm_cmpeq_epi16(units, letterI), _mm_cmpeq_epi16(next, letterP));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, bracket), ip),
                                          _mm_cmpeq_epi16(units, zero));
        // Two bits for each place picked out, one for each of its bytes.
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        for (; mask != 0; mask &= mask - 1) {
            const char16_t* const at = from + __builtin_ctz(mask) / 2;
            if (*at == u'\0' || IsLineBreak(at[-1])) return at;
            mask &= mask - 1;
        }
    }
#endif
    for (; from != end; ++from) {
        if (*from == u'\0' || (IsKeyLineStart(*from) && IsLineBreak(from[-1]))) return from;
    }
    return end;
}

}  // namespace detail

Lines ScanWorkstationText(std::u16string_view text) {
    Lines bindings;
    ForEachBinding(text, [&](std::u16string_view ip, std::u16string_view mac) {
        std::u16string& binding = bindings.emplace_back();
        binding.reserve(ip.size() + 1 + mac.size());
        binding.append(ip).append(1, u' ').append(mac);
    });
    return bindings;
}

Lines ReadWorkstationFile(const std::u16string& path) {
    // The decoded text is the one temporary; its lines are scanned in place.
    const std::u16string text = DecodeText(platform::ReadFileBytes(path));
    return ScanWorkstationText(text);
}

std::u16string SummaryLine(unsigned long long count) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + count % 10));
        count /= 10;
    } while (count != 0);
    return u"共读出" + digits + u"条记录";
}

}  // namespace wksbind
