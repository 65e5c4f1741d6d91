#include "cli/UnreadLines.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "cli/Translation.h"
#include "logic/Platform.h"
#include "logic/Simd.h"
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

// The line breaks in [p, end): each LF, and each CR not followed by an LF
// (a CR at `end` counts).
template <class Unit>
unsigned long long CountBreaks(const Unit* p, const Unit* end) {
    unsigned long long count = 0;
#if defined(WKSBIND_SSE2)
    if constexpr (sizeof(Unit) == 1) {
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        for (; end - p >= 17; p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
            const auto loneCrs = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(block, cr))));
            count += static_cast<unsigned>(__builtin_popcount(lfs) + __builtin_popcount(loneCrs));
        }
    }
#endif
    for (; p != end; ++p) {
        if (*p == Unit('\n') || (*p == Unit('\r') && (p + 1 == end || p[1] != Unit('\n')))) {
            ++count;
        }
    }
    return count;
}

// Whether the unit at p (begin < p) may begin what the scan looks at: a "["
// behind a line break, or an "=" behind a blank or an "r" of any case.
template <class Unit>
bool MayMatter(const Unit* p) {
    if (*p == Unit('[')) return IsBreak(p[-1]);
    return *p == Unit('=') && (IsBlank(p[-1]) || (p[-1] | 0x20) == Unit('r'));
}

// The next place in [p, end) that MayMatter (or a "[" at `begin`), or end.
template <class Unit>
const Unit* NextCandidate(const Unit* begin, const Unit* p, const Unit* end) {
    if (p == begin && p != end) {
        if (*p == Unit('[')) return p;
        ++p;
    }
#if defined(WKSBIND_SSE2)
    if constexpr (sizeof(Unit) == 1) {
        const __m128i bracket = _mm_set1_epi8('['), equals = _mm_set1_epi8('=');
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        const __m128i r = _mm_set1_epi8('r'), blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
        const __m128i lower = _mm_set1_epi8(0x20);
        for (; end - p >= 16; p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
            const __m128i afterBreak =
                _mm_or_si128(_mm_cmpeq_epi8(before, lf), _mm_cmpeq_epi8(before, cr));
            const __m128i afterKey = _mm_or_si128(
                _mm_cmpeq_epi8(_mm_or_si128(before, lower), r),
                _mm_or_si128(_mm_cmpeq_epi8(before, blank), _mm_cmpeq_epi8(before, tab)));
            const __m128i found =
                _mm_or_si128(_mm_and_si128(_mm_cmpeq_epi8(block, bracket), afterBreak),
                             _mm_and_si128(_mm_cmpeq_epi8(block, equals), afterKey));
            if (const int mask = _mm_movemask_epi8(found); mask != 0)
                return p + __builtin_ctz(mask);
        }
    }
#endif
    for (; p < end; ++p) {
        if (MayMatter(p)) return p;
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
        if (pendingCr_ && !piece.empty() && piece.front() == Unit('\n')) piece.remove_prefix(1);
        if (!piece.empty()) pendingCr_ = false;
        if (const size_t nul = piece.find(Unit(0)); nul != View::npos) {
            piece = piece.substr(0, nul);
            ended_ = true;
        }
        const Unit* const start = piece.data();
        const Unit* const end = start + piece.size();
        const Unit* const firstBreak = FindBreak(start, end);
        if (firstBreak == end) {
            Keep(piece);
        } else {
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
            if (lastEnd > firstEnd) Region(firstEnd, lastEnd);
            pendingCr_ = lastEnd == end && lastEnd[-1] == Unit('\r');
            Keep(View(lastEnd, static_cast<size_t>(end - lastEnd)));
        }
        if (ended_) End();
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

    // Whole lines: `begin` starts a line, `end` follows a line break or ends the text.
    void Region(const Unit* begin, const Unit* end) {
        counted_ = begin;
        for (const Unit* p = NextCandidate(begin, begin, end); p != end;
             p = NextCandidate(begin, p + 1, end)) {
            if (*p == Unit('[')) {
                Header(p, end);
            } else {
                Equals(begin, p, end);
            }
        }
        line_ += CountBreaks(counted_, end);
    }

    // The number of the line that holds p, counted from 1.
    unsigned long long LineAt(const Unit* p) {
        line_ += CountBreaks(counted_, p);
        counted_ = p;
        return line_;
    }

    void Header(const Unit* p, const Unit* end) {
        EndSection();
        const Unit* const lineEnd = FindBreak(p, end);
        header_.assign(p, std::min(lineEnd, p + kLineKept));
        headerLine_ = LineAt(p);
        inSection_ = true;
        bound_ = told_ = false;
        // Named like a MAC address: the name (the line without its first
        // and last character) is twelve hexadecimal digits.
        macNamed_ = lineEnd - p >= 14 && lineEnd - p <= 17 &&
                    std::all_of(p + 1, p + 13, [](Unit c) { return IsHexDigit(c); }) &&
                    (lineEnd - p == 14 || decode_(header_).size() == 14);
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
        const std::u16string line = Decimal(LineAt(lineStart));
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
        const std::u16string header = decode_(header_);
        return header.size() < 2 ? std::u16string() : header.substr(1, header.size() - 2);
    }

    Decoder decode_;
    std::basic_string<Unit> kept_;  // the unfinished line of the last piece
    bool pendingCr_ = false;        // the last piece ended in a CR
    bool ended_ = false;
    unsigned long long line_ = 1;  // the number of the line at counted_
    const Unit* counted_ = nullptr;
    // The current section.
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
