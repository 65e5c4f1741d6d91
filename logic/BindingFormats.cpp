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

// kArpScriptAdd in ASCII bytes.
constexpr std::string_view kArpScriptAddBytes = "arp.exe -s ";

constexpr bool SameAscii(std::u16string_view text, std::string_view bytes) {
    if (text.size() != bytes.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != static_cast<unsigned char>(bytes[i])) return false;
    }
    return true;
}
static_assert(SameAscii(kArpScriptAdd, kArpScriptAddBytes));

#if defined(WKSBIND_SSE2)
// Whether all sixteen bytes are batch-safe.
bool AllBatchSafe(__m128i block) {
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

// Whether every character of `line` is batch-safe, narrowing it to bytes on
// the way: `put(at, byte)` takes one byte, and with SSE2 `put(bytes, first,
// second)` takes sixteen, of which the first eight belong at `first` and the
// last eight at `second` (blocks overlap where the line is not a multiple of
// sixteen units long).
template <class Put>
bool NarrowWhileBatchSafe(std::u16string_view line, Put&& put) {
    const size_t size = line.size();
#if defined(WKSBIND_SSE2)
    const auto take = [&](size_t first, size_t second) {
        const auto blockAt = [&](size_t at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
        };
        // Narrowed with saturation: a unit above U+00FF becomes FF, one
        // above U+7FFF becomes 00, neither of them safe.
        const __m128i bytes = _mm_packus_epi16(blockAt(first), blockAt(second));
        if (!AllBatchSafe(bytes)) return false;
        put(bytes, first, second);
        return true;
    };
    if (size >= 16) {
        for (size_t at = 0; at < size - 16; at += 16) {
            if (!take(at, at + 8)) return false;
        }
        return take(size - 16, size - 8);  // the last sixteen, overlapping
    }
    if (size >= 8) return take(0, size - 8);
#endif
    for (size_t at = 0; at < size; ++at) {
        if (!kBatchSafe.Holds(line[at])) return false;
        put(at, static_cast<char>(line[at]));
    }
    return true;
}

// Keeps nothing: the check alone.
struct NoBytes {
    void operator()(size_t, char) const {}
#if defined(WKSBIND_SSE2)
    void operator()(__m128i, size_t, size_t) const {}
#endif
};

// Writes the bytes to `out`.
struct BytesTo {
    char* out;
    void operator()(size_t at, char byte) const { out[at] = byte; }
#if defined(WKSBIND_SSE2)
    void operator()(__m128i bytes, size_t first, size_t second) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + first), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + second), _mm_srli_si128(bytes, 8));
    }
#endif
};

}  // namespace

bool IsBatchSafe(std::u16string_view line) {
    return NarrowWhileBatchSafe(line, NoBytes());
}

bool ArpScriptLineBytes(std::u16string_view ip, std::u16string_view mac, std::string& line) {
    line.resize(kArpScriptAddBytes.size() + ip.size() + 1 + mac.size());
    char* out = line.data();
    kArpScriptAddBytes.copy(out, kArpScriptAddBytes.size());
    out += kArpScriptAddBytes.size();
    if (!NarrowWhileBatchSafe(ip, BytesTo{out})) return false;
    out += ip.size();
    *out++ = ' ';
    return NarrowWhileBatchSafe(mac, BytesTo{out});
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
