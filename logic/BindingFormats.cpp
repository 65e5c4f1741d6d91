#include "logic/BindingFormats.h"

#include <algorithm>

#include "logic/Simd.h"

namespace wksbind {
namespace {

constexpr std::u16string_view kArpAdd = u"arp.exe -s ";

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
// Whether all eight units of `block` are batch-safe.
bool AllBatchSafe(__m128i block) {
    const auto within = [](__m128i units, char16_t first, short span) {
        const __m128i offset = _mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(first)));
        return _mm_cmpeq_epi16(_mm_subs_epu16(offset, _mm_set1_epi16(span)), _mm_setzero_si128());
    };
    const auto is = [&](char16_t c) {
        return _mm_cmpeq_epi16(block, _mm_set1_epi16(static_cast<short>(c)));
    };
    // Setting bit 5 turns the capitals into small letters and nothing else into one.
    const __m128i letter = within(_mm_or_si128(block, _mm_set1_epi16(0x20)), u'a', 25);
    const __m128i digit = within(block, u'0', 9);
    const __m128i mark =
        _mm_or_si128(_mm_or_si128(is(u'.'), is(u'-')), _mm_or_si128(is(u':'), is(u' ')));
    return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), mark)) == 0xFFFF;
}
#endif

}  // namespace

bool IsBatchSafe(std::u16string_view line) {
#if defined(WKSBIND_SSE2)
    if (line.size() >= 8) {
        const auto blockAt = [&](size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
        };
        for (size_t at = 0; at < line.size() - 8; at += 8) {
            if (!AllBatchSafe(blockAt(at))) return false;
        }
        return AllBatchSafe(blockAt(line.size() - 8));  // the last eight, overlapping
    }
#endif
    for (char16_t c : line) {
        if (!kBatchSafe.Holds(c)) return false;
    }
    return true;
}

Lines BuildArpScript(const Lines& bindings) {
    Lines script{u"@echo off", u"arp.exe -d"};
    if (bindings.empty()) return script;
    script.reserve(bindings.size() + 3);
    for (const std::u16string& binding : bindings) {
        if (!IsBatchSafe(binding)) continue;
        std::u16string& line = script.emplace_back();
        line.reserve(kArpAdd.size() + binding.size());
        line.append(kArpAdd).append(binding);
    }
    script.push_back(u"exit");
    return script;
}

Lines BuildRouterList(const Lines& bindings) {
    Lines list = bindings;
    for (std::u16string& line : list) std::replace(line.begin(), line.end(), u'-', u':');
    return list;
}

}  // namespace wksbind
