#include "logic/BindingFormats.h"

#include <algorithm>
#include <iterator>

#include "logic/Simd.h"

namespace wksbind {
namespace {

// The batch-safe characters, by their code: ASCII letters, digits, ".", "-",
// ":" and the blank.
class BatchSafeSet {
  public:
    constexpr BatchSafeSet() : safe_() {
        for (char c = 'A'; c <= 'Z'; ++c) safe_[static_cast<unsigned char>(c)] = true;
        for (char c = 'a'; c <= 'z'; ++c) safe_[static_cast<unsigned char>(c)] = true;
        for (char c = '0'; c <= '9'; ++c) safe_[static_cast<unsigned char>(c)] = true;
        for (char c : {'.', '-', ':', ' '}) safe_[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool Holds(char16_t c) const { return c < 128 && safe_[c]; }

  private:
    bool safe_[128];
};

constexpr BatchSafeSet kBatchSafe;

#if defined(WKSBIND_SSE2)
// Whether all sixteen units of `first` and `second` are batch-safe. They are
// narrowed to bytes first, with saturation: a unit above U+00FF becomes FF,
// one above U+7FFF becomes 00, neither of them safe.
bool AllBatchSafe(__m128i first, __m128i second) {
    const __m128i block = _mm_packus_epi16(first, second);
    const auto within = [](__m128i bytes, char lowest, char span) {
        const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8(lowest));
        return _mm_cmpeq_epi8(_mm_subs_epu8(offset, _mm_set1_epi8(span)), _mm_setzero_si128());
    };
    const auto is = [&](char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); };
    // Setting bit 5 turns the capitals into small letters and nothing else into one.
    const __m128i letter = within(_mm_or_si128(block, _mm_set1_epi8(0x20)), 'a', 25);
    const __m128i digit = within(block, '0', 9);
    const __m128i mark =
        _mm_or_si128(_mm_or_si128(is('.'), is('-')), _mm_or_si128(is(':'), is(' ')));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), mark)) == 0xFFFF;
}
#endif

}  // namespace

bool IsBatchSafe(std::u16string_view line) {
#if defined(WKSBIND_SSE2)
    const auto blockAt = [&](size_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
    };
    if (line.size() >= 16) {
        for (size_t at = 0; at < line.size() - 16; at += 16) {
            if (!AllBatchSafe(blockAt(at), blockAt(at + 8))) return false;
        }
        const size_t last = line.size() - 16;  // the last sixteen, overlapping
        return AllBatchSafe(blockAt(last), blockAt(last + 8));
    }
    if (line.size() >= 8) {
        const size_t last = line.size() - 8;
        return AllBatchSafe(blockAt(0), blockAt(last));
    }
#endif
    for (char16_t c : line) {
        if (!kBatchSafe.Holds(c)) return false;
    }
    return true;
}

void MakeRouterListLine(std::u16string& line) {
    std::replace(line.begin(), line.end(), u'-', u':');
}

Lines BuildArpScript(const Lines& bindings) {
    Lines script(std::begin(kArpScriptHead), std::end(kArpScriptHead));
    if (bindings.empty()) return script;
    script.reserve(bindings.size() + 3);
    for (const std::u16string& binding : bindings) {
        if (!IsBatchSafe(binding)) continue;
        std::u16string& line = script.emplace_back();
        line.reserve(kArpScriptAdd.size() + binding.size());
        line.append(kArpScriptAdd).append(binding);
    }
    script.emplace_back(kArpScriptEnd);
    return script;
}

Lines BuildRouterList(const Lines& bindings) {
    Lines list = bindings;
    for (std::u16string& line : list) MakeRouterListLine(line);
    return list;
}

}  // namespace wksbind
