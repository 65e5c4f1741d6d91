// The searches of the line scan that are too long to be inline: the lines
// that may be section headers or IP lines, in text and in bytes, with SSE2
// and, where the processor has it, AVX2.
#include "logic/LineScan.h"

#include <cstdint>
#include <cstring>

#if defined(WKSBIND_SSE2) && defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
// glibc's header is written in C (_Bool), which only GCC's C++ takes.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define WKSBIND_GLIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

namespace wksbind::detail {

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

namespace {

const char* FindKeyLineOrNulInBlocks(const char* from, const char* const end) {
    const auto lineBreakBefore = [](const char* at) {
        return IsLineBreak(static_cast<char16_t>(at[-1]));
    };
#if defined(WKSBIND_SSE2)
    const __m128i bracket = _mm_set1_epi8('['), letterI = _mm_set1_epi8('I');
    const __m128i letterP = _mm_set1_epi8('p'), zero = _mm_setzero_si128();
    for (; end - from >= 17; from += 16) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
        const __m128i ip =
            _mm_and_si128(_mm_cmpeq_epi8(units, letterI), _mm_cmpeq_epi8(next, letterP));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(units, bracket), ip),
                                          _mm_cmpeq_epi8(units, zero));
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0;
             mask &= mask - 1) {
            const char* const at = from + __builtin_ctz(mask);
            if (*at == '\0' || lineBreakBefore(at)) return at;
        }
    }
#else
    // Eight bytes at a time, blocks without "[", "I" or NUL are passed over.
    constexpr std::uint64_t kEachByte = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const auto hasZeroByte = [](std::uint64_t v) {
        return ((v - kEachByte) & ~v & kHighBits) != 0;
    };
    for (; end - from >= 8; from += 8) {
        std::uint64_t block;
        std::memcpy(&block, from, sizeof block);
        if (!hasZeroByte(block) && !hasZeroByte(block ^ (kEachByte * '[')) &&
            !hasZeroByte(block ^ (kEachByte * 'I'))) {
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            const char* const at = from + k;
            if (*at == '\0' ||
                (IsKeyLineStart(static_cast<char16_t>(*at)) && lineBreakBefore(at))) {
                return at;
            }
        }
    }
#endif
    for (; from != end; ++from) {
        if (*from == '\0' ||
            (IsKeyLineStart(static_cast<char16_t>(*from)) && lineBreakBefore(from))) {
            return from;
        }
    }
    return end;
}

#if defined(WKSBIND_SSE2) && defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
// How far ahead of the scan its bytes are asked for. The pieces of a mapped
// file come from memory, not from a fresh copy, and the processor's own
// fetching ahead stops at the end of each page.
constexpr std::uintptr_t kFetchAhead = 1024;

// The same, thirty-two bytes at a time, on processors that have AVX2.
__attribute__((target("avx2"))) const char* FindKeyLineOrNulAvx2(const char* from,
                                                                 const char* const end) {
    const __m256i bracket = _mm256_set1_epi8('['), letterI = _mm256_set1_epi8('I');
    const __m256i letterP = _mm256_set1_epi8('p'), zero = _mm256_setzero_si256();
    for (; end - from >= 33; from += 32) {
        // A hint only: an address past the bytes is never read.
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(from) + kFetchAhead;
        _mm_prefetch(reinterpret_cast<const char*>(ahead), _MM_HINT_T0);
        const __m256i units = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1));
        const __m256i ip =
            _mm256_and_si256(_mm256_cmpeq_epi8(units, letterI), _mm256_cmpeq_epi8(next, letterP));
        const __m256i hits = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(units, bracket), ip),
                                             _mm256_cmpeq_epi8(units, zero));
        for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits)); mask != 0;
             mask &= mask - 1) {
            const char* const at = from + __builtin_ctz(mask);
            if (*at == '\0' || IsLineBreak(static_cast<char16_t>(at[-1]))) return at;
        }
    }
    return FindKeyLineOrNulInBlocks(from, end);
}

#if defined(WKSBIND_GLIBC_CPU_FEATURES)
// What the C library found at its start; the compiler's own check would ask
// the processor again, and under a hypervisor each question costs a trip out.
const bool kHasAvx2 = CPU_FEATURE_ACTIVE(AVX2);
#else
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif
#define WKSBIND_AVX2 1
#endif

}  // namespace

const char* FindKeyLineOrNul(const char* from, const char* const end) {
#if defined(WKSBIND_AVX2)
    if (kHasAvx2) return FindKeyLineOrNulAvx2(from, end);
#endif
    return FindKeyLineOrNulInBlocks(from, end);
}

}  // namespace wksbind::detail
