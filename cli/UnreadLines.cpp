#include "cli/UnreadLines.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "cli/Translation.h"
#include "logic/Platform.h"
#include "logic/Simd.h"
#if defined(WKSBIND_SSE2)
#include <immintrin.h>
#endif
#include "logic/WorkstationReader.h"

namespace wksbind::cli {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A line begun in one piece and ended in a later one is kept up to this many
// units (a longer one is looked at in its first units only).
constexpr size_t kLineKept = 4096;

template <class Unit>
bool IsBreak(Unit c) {
    return c == Unit('\r') || c == Unit('\n');
}

template <class Unit>
bool IsBlank(Unit c) {
    return c == Unit(' ') || c == Unit('\t');
}

template <class Unit>
bool IsHexDigit(Unit c) {
    return (c >= Unit('0') && c <= Unit('9')) || (c >= Unit('a') && c <= Unit('f')) ||
           (c >= Unit('A') && c <= Unit('F'));
}

std::u16string Decimal(unsigned long long number) {
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

// The first CR or LF in [p, end), or end.
template <class Unit>
const Unit* FindBreak(const Unit* p, const Unit* end) {
    return std::find_if(p, end, [](Unit c) { return IsBreak(c); });
}

// Where the scan stands: the number of the line it is in, and whether the
// unit before was a CR (an LF behind it ends no other line).
struct Place {
    unsigned long long line = 1;
    bool afterCr = false;
};

// Whether the unit at p may begin what the scan looks at: a "[" at the start
// of a line, an "=" behind a blank or an "r" of any case, or the NUL that
// ends the text.
template <class Unit>
bool MayMatter(const Unit* begin, const Unit* p) {
    const Unit c = *p;
    if (c == Unit(0)) return true;
    if (c == Unit('[')) return p == begin || IsBreak(p[-1]);
    return c == Unit('=') && p != begin && (IsBlank(p[-1]) || (p[-1] | 0x20) == Unit('r'));
}

// One unit passed over: its line break counted.
template <class Unit>
void Pass(Unit c, Place& place) {
    if (c == Unit('\r') || (c == Unit('\n') && !place.afterCr)) ++place.line;
    place.afterCr = c == Unit('\r');
}

#if defined(WKSBIND_SSE2) && defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#define WKSBIND_UNREAD_AVX2 1
// Thirty-two bytes at a time from p (begin < p), on processors that have
// AVX2: the candidates and the line breaks in one pass, each from a bit mask
// of the block. Returns the first candidate, or where fewer than 32 bytes are
// left.
// The bytes' top bits.
__attribute__((target("avx2"))) inline unsigned Mask(__m256i bytes) {
    return static_cast<unsigned>(_mm256_movemask_epi8(bytes));
}

__attribute__((target("avx2,popcnt"))) const char* NextCandidateAvx2(const char* p, const char* end,
                                                                     Place& place) {
    const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
    const __m256i bracket = _mm256_set1_epi8('['), equals = _mm256_set1_epi8('=');
    const __m256i r = _mm256_set1_epi8('r'), lower = _mm256_set1_epi8(0x20);
    const __m256i blank = _mm256_set1_epi8(' '), tab = _mm256_set1_epi8('\t');
    const __m256i zero = _mm256_setzero_si256();
    for (; end - p >= 32; p += 32) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const unsigned lfs = Mask(_mm256_cmpeq_epi8(block, lf));
        const unsigned crs = Mask(_mm256_cmpeq_epi8(block, cr));
        const unsigned keyEnds = Mask(_mm256_or_si256(
            _mm256_cmpeq_epi8(_mm256_or_si256(block, lower), r),
            _mm256_or_si256(_mm256_cmpeq_epi8(block, blank), _mm256_cmpeq_epi8(block, tab))));
        const char before = p[-1];
        const unsigned afterBreak = (lfs | crs) << 1 | (IsBreak(before) ? 1u : 0u);
        const unsigned afterKey =
            keyEnds << 1 | ((IsBlank(before) || (before | 0x20) == 'r') ? 1u : 0u);
        const unsigned found = (Mask(_mm256_cmpeq_epi8(block, bracket)) & afterBreak) |
                               (Mask(_mm256_cmpeq_epi8(block, equals)) & afterKey) |
                               Mask(_mm256_cmpeq_epi8(block, zero));
        // Each CR ends a line, and each LF not behind a CR.
        const unsigned pairedLfs = lfs & (crs << 1 | (place.afterCr ? 1u : 0u));
        if (found != 0) {
            const unsigned below = (1u << __builtin_ctz(found)) - 1;
            place.line += static_cast<unsigned>(__builtin_popcount(crs & below) +
                                                __builtin_popcount(lfs & ~pairedLfs & below));
            place.afterCr = false;  // the candidate is no CR
            return p + __builtin_ctz(found);
        }
        place.line +=
            static_cast<unsigned>(__builtin_popcount(crs) + __builtin_popcount(lfs & ~pairedLfs));
        place.afterCr = (crs >> 31) != 0;
    }
    return p;
}

#if defined(WKSBIND_GLIBC_CPU_FEATURES)
const bool kHasAvx2 = CPU_FEATURE_ACTIVE(AVX2);
#else
const bool kHasAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif
#endif

// The next place in [p, end) that MayMatter, or end; the line breaks passed
// over are counted in `place`.
template <class Unit>
const Unit* NextCandidate(const Unit* begin, const Unit* p, const Unit* end, Place& place) {
    if (p == begin && p != end) {
        if (MayMatter(begin, p)) return p;
        Pass(*p++, place);
    }
#if defined(WKSBIND_UNREAD_AVX2)
    if constexpr (sizeof(Unit) == 1) {
        if (kHasAvx2 && p != end) {
            p = NextCandidateAvx2(p, end, place);
            if (end - p >= 32) return p;  // a candidate
        }
    }
#endif
    for (; p != end; ++p) {
        if (MayMatter(begin, p)) return p;
        Pass(*p, place);
    }
    return end;
}

// Looks at text of one kind of unit (bytes that write ASCII as ASCII, or
// UTF-16), piece by piece.
template <class Unit>
class Scanner {
  public:
    using View = std::basic_string_view<Unit>;
    using Decoder = std::function<std::u16string(View)>;

    explicit Scanner(Decoder decode) : decode_(std::move(decode)) {}

    void Take(View piece) {
        if (ended_) return;
        const Unit* const start = piece.data();
        const Unit* const end = start + piece.size();
        const Unit* const firstBreak = FindBreak(start, end);
        if (firstBreak == end) {
            const size_t nul = piece.find(Unit(0));  // a line without a break: seldom
            Keep(piece.substr(0, nul));
            if (nul != View::npos) {
                End();
                ended_ = true;
            }
            return;
        }
        const bool crLf =
            *firstBreak == Unit('\r') && firstBreak + 1 != end && firstBreak[1] == Unit('\n');
        const Unit* const firstEnd = firstBreak + (crLf ? 2 : 1);
        if (kept_.empty()) {
            Region(start, firstEnd);
        } else {
            Keep(View(start, static_cast<size_t>(firstBreak - start)));
            kept_.append(firstBreak, firstEnd);  // the break, even behind a cut line
            Region(kept_.data(), kept_.data() + kept_.size());
            kept_.clear();
        }
        const Unit* lastEnd = end;
        while (!IsBreak(lastEnd[-1])) --lastEnd;
        if (lastEnd > firstEnd && !ended_) Region(firstEnd, lastEnd);
        if (!ended_) Keep(View(lastEnd, static_cast<size_t>(end - lastEnd)));
        if (ended_) {
            kept_.clear();
            EndSection();
        }
    }

    Lines Finish() {
        if (!ended_) End();
        ended_ = true;
        return std::move(found_);
    }

  private:
    void Keep(View units) {
        kept_.append(units.substr(0, kLineKept - std::min(kLineKept, kept_.size())));
    }

    void End() {
        if (!kept_.empty()) Region(kept_.data(), kept_.data() + kept_.size());
        kept_.clear();
        EndSection();
    }

    // Whole lines: `begin` starts a line, `end` follows a line break or ends
    // the text. A NUL ends the text there.
    void Region(const Unit* begin, const Unit* end) {
        for (const Unit* p = NextCandidate(begin, begin, end, place_); p != end;
             p = NextCandidate(begin, p + 1, end, place_)) {
            if (*p == Unit(0)) {
                ended_ = true;
                break;
            }
            if (*p == Unit('[')) {
                Header(p, end);
            } else {
                Equals(begin, p, end);
            }
        }
        // The current section's header outlives its piece only as a copy.
        if (inSection_ && !headerKept_) {
            header_.assign(headerAt_, headerSize_);
            headerAt_ = header_.data();
            headerKept_ = true;
        }
    }

    void Header(const Unit* p, const Unit* end) {
        EndSection();
        // Mostly "[" twelve digits and one more character: no break to look for.
        const bool twelveDigits =
            end - p >= 14 && std::all_of(p + 1, p + 13, [](Unit c) { return IsHexDigit(c); });
        const Unit* const lineEnd =
            twelveDigits && !IsBreak(p[13]) && (end - p == 14 || IsBreak(p[14]))
                ? p + 14
                : FindBreak(p, end);
        headerAt_ = p;
        headerSize_ = static_cast<size_t>(std::min(lineEnd, p + kLineKept) - p);
        headerKept_ = false;
        headerLine_ = place_.line;
        inSection_ = true;
        bound_ = told_ = false;
        // Named like a MAC address: the name (the line without its first
        // and last character) is twelve hexadecimal digits.
        macNamed_ = twelveDigits && lineEnd - p >= 14 && lineEnd - p <= 17 &&
                    (lineEnd - p == 14 || decode_(View(p, headerSize_)).size() == 14);
    }

    // p is an "=" behind a blank or an "r": whether its line's key is "IpAddr".
    void Equals(const Unit* begin, const Unit* p, const Unit* end) {
        const Unit* keyEnd = p;
        while (keyEnd != begin && IsBlank(keyEnd[-1])) --keyEnd;
        if (keyEnd - begin < 6) return;
        const Unit* const key = keyEnd - 6;
        constexpr char kKey[] = "IpAddr";
        bool exact = true;
        for (int k = 0; k < 6; ++k) {
            if ((key[k] | 0x20) != Unit(kKey[k] | 0x20)) return;
            exact = exact && key[k] == Unit(kKey[k]);
        }
        const Unit* lineStart = key;
        while (lineStart != begin && IsBlank(lineStart[-1])) --lineStart;
        if (lineStart != begin && !IsBreak(lineStart[-1])) return;
        if (exact && lineStart == key && keyEnd == p) {
            bound_ = true;  // a line the reader takes
            return;
        }
        const std::u16string line = Decimal(place_.line);
        const std::u16string text =
            decode_(View(lineStart, static_cast<size_t>(FindBreak(p, end) - lineStart)));
        if (inSection_) {
            found_.push_back(
                Formatted(Tr("line %d, section \"[%s]\": \"%s\" gives no binding: only a line that "
                             "begins exactly with \"IpAddr=\" gives one"),
                          {line, SectionName(), text}));
        } else {
            found_.push_back(Formatted(Tr("line %d: \"%s\" gives no binding: only a line that "
                                          "begins exactly with \"IpAddr=\" gives one"),
                                       {line, text}));
        }
        told_ = true;
    }

    void EndSection() {
        if (inSection_ && macNamed_ && !bound_ && !told_) {
            found_.push_back(
                Formatted(Tr("line %d: section \"[%s]\" is named like a MAC address but gives no "
                             "binding: none of its lines begins exactly with \"IpAddr=\""),
                          {Decimal(headerLine_), SectionName()}));
        }
        inSection_ = false;
    }

    std::u16string SectionName() const {
        const std::u16string header = decode_(View(headerAt_, headerSize_));
        return header.size() < 2 ? std::u16string() : header.substr(1, header.size() - 2);
    }

    Decoder decode_;
    std::basic_string<Unit> kept_;  // the unfinished line of the last piece
    bool ended_ = false;
    Place place_;
    // The current section: its header line in the piece, or kept in header_
    // once its piece has been looked at.
    const Unit* headerAt_ = nullptr;
    size_t headerSize_ = 0;
    bool headerKept_ = false;
    std::basic_string<Unit> header_;
    unsigned long long headerLine_ = 0;
    bool inSection_ = false, macNamed_ = false;
    bool bound_ = false;  // it gave a binding
    bool told_ = false;   // one of its lines was named
    Lines found_;
};

}  // namespace

struct UnreadLineScan::State {
    std::string head;  // the first bytes, until the encoding is known
    bool decided = false;
    std::unique_ptr<Scanner<char>> bytes;  // the file's bytes looked at as they come
    std::string whole;                     // or gathered, to be decoded at the end

    void Decide(bool last) {
        if (decided || (head.size() < kUtf8Mark.size() && !last)) return;
        decided = true;
        const bool utf8Mark = head.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0;
        const bool utf16 = head.size() >= 2 && (head.compare(0, 2, "\xFF\xFE") == 0 ||
                                                head.compare(0, 2, "\xFE\xFF") == 0);
        if (utf8Mark || (!utf16 && (platform::AnsiCodePageKeepsAscii() ||
                                    platform::AnsiCodePagePairsLeadBytes()))) {
            const std::string prefix = utf8Mark ? std::string(kUtf8Mark) : std::string();
            bytes = std::make_unique<Scanner<char>>([prefix](std::string_view units) {
                return DecodeText(prefix + std::string(units));
            });
            bytes->Take(std::string_view(head).substr(utf8Mark ? kUtf8Mark.size() : 0));
        } else {
            whole = std::move(head);
        }
        head.clear();
    }
};

UnreadLineScan::UnreadLineScan() : state_(std::make_unique<State>()) {}

UnreadLineScan::~UnreadLineScan() = default;

void UnreadLineScan::Take(std::string_view bytes) {
    State& state = *state_;
    if (!state.decided) {
        const size_t taken = std::min(bytes.size(), kUtf8Mark.size() - state.head.size());
        state.head.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        state.Decide(false);
        if (!state.decided) return;
    }
    if (state.bytes) {
        state.bytes->Take(bytes);
    } else {
        state.whole.append(bytes);
    }
}

Lines UnreadLineScan::Finish() {
    State& state = *state_;
    state.Decide(true);
    if (state.bytes) return state.bytes->Finish();
    const std::u16string text = DecodeText(state.whole);
    Scanner<char16_t> scanner([](std::u16string_view units) { return std::u16string(units); });
    scanner.Take(text);
    return scanner.Finish();
}

Lines FindUnreadLines(std::string_view bytes) {
    UnreadLineScan scan;
    scan.Take(bytes);
    return scan.Finish();
}

}  // namespace wksbind::cli
