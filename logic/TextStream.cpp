#include "logic/TextStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "logic/Platform.h"
#include "logic/Utf.h"

#if defined(WKSBIND_SSE2) && defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
// glibc's header is written in C (_Bool), which only GCC's C++ takes.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define WKSBIND_GLIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
#endif

namespace wksbind::detail {
namespace {

constexpr std::u16string_view kIpKey = u"IpAddr=";
constexpr std::string_view kIpKeyBytes = "IpAddr=";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF", kUtf16LeMark = "\xFF\xFE",
                           kUtf16BeMark = "\xFE\xFF";

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
}

// True when more bytes could still make `head` one of the marks.
bool MayGrowIntoMark(std::string_view head) {
    for (std::string_view mark : {kUtf8Mark, kUtf16LeMark, kUtf16BeMark}) {
        if (head.size() < mark.size() && StartsWith(mark, head)) return true;
    }
    return false;
}

// Eight bytes at a time, the last eight overlapping: key lines are short.
bool IsAscii(std::string_view bytes) {
    const size_t n = bytes.size();
    if (n < 8) {
        return std::all_of(bytes.begin(), bytes.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }
    const auto word = [&bytes](size_t at) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + at, sizeof w);
        return w;
    };
    std::uint64_t any = word(n - 8);
    for (size_t at = 0; at + 8 < n; at += 8) any |= word(at);
    return (any & 0x8080808080808080u) == 0;
}

// True while the start of a line does not yet rule out a header or an IP line.
template <class Unit>
bool MayBeKeyLine(std::basic_string_view<Unit> start) {
    if (!start.empty() && start.front() == '[') return true;
    const size_t size = std::min(start.size(), kIpKey.size());
    for (size_t i = 0; i < size; ++i) {
        if (start[i] != static_cast<Unit>(kIpKey[i])) return false;
    }
    return true;
}

template <class Unit>
bool MayBeKeyLine(const std::basic_string<Unit>& start) {
    return MayBeKeyLine(std::basic_string_view<Unit>(start));
}

}  // namespace

void TextDecoder::Decode(std::string_view bytes) {
    if (encoding_ == Encoding::Unknown && !TakeMark(bytes, false)) return;
    DecodeBody(bytes, false);
    Flush();
}

void TextDecoder::Finish() {
    std::string_view none;
    if (encoding_ == Encoding::Unknown) TakeMark(none, true);
    DecodeBody(none, true);
    waiting_.clear();
    Flush();
}

// Gathers the first bytes until they tell the encoding, then decodes what
// follows the mark. False while they cannot tell it yet.
bool TextDecoder::TakeMark(std::string_view& bytes, bool last) {
    const size_t take = std::min(bytes.size(), kUtf8Mark.size() - waiting_.size());
    waiting_.append(bytes.data(), take);
    bytes.remove_prefix(take);
    size_t mark = 0;
    if (StartsWith(waiting_, kUtf8Mark)) {
        Choose(Encoding::Utf8), mark = kUtf8Mark.size();
    } else if (StartsWith(waiting_, kUtf16LeMark)) {
        Choose(Encoding::Utf16Le), mark = kUtf16LeMark.size();
    } else if (StartsWith(waiting_, kUtf16BeMark)) {
        Choose(Encoding::Utf16Be), mark = kUtf16BeMark.size();
    } else if (!last && MayGrowIntoMark(waiting_)) {
        return false;
    } else {
        // Where UTF-8 is the ANSI code page, the platform decodes it as the
        // UTF-8 behind a mark is decoded: that decoder takes it piece by piece.
        Choose(platform::AnsiCodePage() == 65001 ? Encoding::Utf8 : Encoding::Ansi);
    }
    const std::string rest = waiting_.substr(mark);
    waiting_.clear();
    DecodeBody(rest, false);
    return true;
}

void TextDecoder::Choose(Encoding encoding) {
    encoding_ = encoding;
    if (asciiBytes_ == nullptr) return;
    if (encoding == Encoding::Utf8) {
        asciiBytes_->Start(AsciiBytes::Utf8);
    } else if (encoding == Encoding::Ansi && platform::AnsiCodePageKeepsAscii()) {
        asciiBytes_->Start(AsciiBytes::SingleBytes);
    } else if (encoding == Encoding::Ansi && platform::AnsiCodePagePairsLeadBytes()) {
        asciiBytes_->Start(AsciiBytes::LeadBytePairs);
    } else {
        return;
    }
    encoding_ = Encoding::AsciiBytes;
}

void TextDecoder::DecodeBody(std::string_view bytes, bool last) {
    switch (encoding_) {
        case Encoding::AsciiBytes:
            if (!bytes.empty()) asciiBytes_->TakeBytes(bytes);
            return;
        case Encoding::Utf8:
            return DecodeUtf8(bytes, last);
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
            return DecodeUtf16(bytes);  // at the end an odd byte is dropped
        case Encoding::Ansi:
            return DecodeAnsi(bytes, last);
        case Encoding::Unknown:
            break;
    }
}

void TextDecoder::DecodeUtf8(std::string_view bytes, bool last) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    if (!waiting_.empty()) {
        // A sequence cut by the end of the last piece: three more bytes
        // settle it, whatever they are.
        const size_t carried = waiting_.size();
        const size_t extra = std::min<size_t>(3, n);
        waiting_.append(bytes.data(), extra);
        if (kUnits - size_ < waiting_.size()) Flush();
        size_t used = 0;
        size_ += DecodeUtf8Piece(reinterpret_cast<const unsigned char*>(waiting_.data()),
                                 waiting_.size(), last && extra == n, text_ + size_, used);
        if (used < carried) {  // still cut: every byte of the piece is waiting
            waiting_.erase(0, used);
            return;
        }
        s += used - carried;
        n -= used - carried;
        waiting_.clear();
    }
    while (n > 0) {
        if (kUnits - size_ < 4) Flush();
        const size_t size = std::min(n, kUnits - size_);
        size_t used = 0;
        size_ += DecodeUtf8Piece(s, size, last && size == n, text_ + size_, used);
        s += used;
        n -= used;
        if (used < size && size == used + n) {  // cut by the end of the piece
            waiting_.assign(reinterpret_cast<const char*>(s), n);
            return;
        }
    }
}

void TextDecoder::DecodeUtf16(std::string_view bytes) {
    const bool highByteFirst = encoding_ == Encoding::Utf16Be;
    const auto unit = [highByteFirst](unsigned char first, unsigned char second) {
        return static_cast<char16_t>(highByteFirst ? (first << 8 | second) : (second << 8 | first));
    };
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    if (!waiting_.empty() && n > 0) {
        if (size_ == kUnits) Flush();
        text_[size_++] = unit(static_cast<unsigned char>(waiting_[0]), s[0]);
        waiting_.clear();
        ++s;
        --n;
    }
    while (n >= 2) {
        if (size_ == kUnits) Flush();
        const size_t units = std::min(n / 2, kUnits - size_);
        for (size_t i = 0; i < units; ++i) text_[size_ + i] = unit(s[2 * i], s[2 * i + 1]);
        size_ += units;
        s += 2 * units;
        n -= 2 * units;
    }
    if (n == 1) waiting_.assign(1, static_cast<char>(s[0]));
}

// The platform decodes runs of whole lines: the bytes up to the last CR, LF
// or NUL of a piece go at once, the unfinished line waits for the next piece.
// A NUL byte (U+0000 in every code page, the end of the text) is such a cut
// too, so the end shows without waiting for a line break that may never come.
void TextDecoder::DecodeAnsi(std::string_view bytes, bool last) {
    constexpr std::string_view kRunEnds("\r\n\0", 3);
    const auto emit = [this](std::string_view run) {
        if (!run.empty()) sink_.Take(platform::DecodeAnsi(run));
    };
    if (last) {
        waiting_.append(bytes);
        emit(waiting_);
        waiting_.clear();
        return;
    }
    const size_t lastBreak = bytes.find_last_of(kRunEnds);
    if (lastBreak == std::string_view::npos) {
        waiting_.append(bytes);
        return;
    }
    size_t from = 0;
    if (!waiting_.empty()) {
        from = bytes.find_first_of(kRunEnds) + 1;
        waiting_.append(bytes.substr(0, from));
        emit(waiting_);
    }
    emit(bytes.substr(from, lastBreak + 1 - from));
    waiting_.assign(bytes.substr(lastBreak + 1));
}

void TextDecoder::Flush() {
    if (size_ == 0) return;
    const size_t size = size_;
    size_ = 0;
    sink_.Take({text_, size});
}

template <class Unit>
template <class KeyLine, class Taken>
void KeyLineCutter<Unit>::Take(Line piece, KeyLine&& keyLine, const Taken& taken) {
    const Unit* p = piece.data();
    const Unit* const end = p + piece.size();
    if (ended_ || p == end) return;
    // The first NUL, line break or end from `from` on.
    const auto lineEndFrom = [&](const Unit* from) {
        const Unit* at = FindLineEnd(from, end);
        while (at != end && *at != 0 && taken(at)) at = FindLineEnd(at + 1, end);
        return at;
    };
    // The first NUL or line that may be a key line from `from` on.
    const auto keyLineFrom = [&](const Unit* from) {
        const Unit* at = FindKeyLineOrNul(from, end);
        while (at != end && *at != 0 && taken(at - 1)) at = FindKeyLineOrNul(at + 1, end);
        return at;
    };
    if (state_ != State::LineStart) {
        // The line begun in an earlier piece.
        const Unit* const lineEnd = lineEndFrom(p);
        if (state_ == State::KeyLine) {
            unfinished_.append(p, lineEnd);
            if (!MayBeKeyLine(unfinished_)) {
                unfinished_.clear();
                state_ = State::OtherLine;
            }
        }
        if (lineEnd == end) return;
        if (state_ == State::KeyLine) keyLine(Line(unfinished_));
        unfinished_.clear();
        state_ = State::LineStart;
        if (*lineEnd == 0) {
            ended_ = true;
            return;
        }
        p = lineEnd + 1;
        if (p == end) return;
    }
    // p begins a line.
    if (*p == 0) {
        ended_ = true;
        return;
    }
    const Unit* start = IsKeyLineStart(static_cast<char16_t>(*p)) ? p : keyLineFrom(p + 1);
    while (start != end) {
        if (*start == 0) {
            ended_ = true;
            return;
        }
        const Unit* const lineEnd = lineEndFrom(start);
        if (lineEnd == end) {
            KeepUnfinished(start, end);
            return;
        }
        keyLine(Line(start, static_cast<size_t>(lineEnd - start)));
        if (*lineEnd == 0) {
            ended_ = true;
            return;
        }
        start = keyLineFrom(lineEnd + 1);
    }
    // No header or IP line begins behind the last line break: the piece ends
    // in a line that means nothing, or right behind a line break.
    const bool lineBreakAtEnd = IsLineBreak(static_cast<char16_t>(end[-1])) && !taken(end - 1);
    state_ = lineBreakAtEnd ? State::LineStart : State::OtherLine;
}

template <class Unit>
template <class KeyLine>
void KeyLineCutter<Unit>::Finish(KeyLine&& keyLine) {
    if (!ended_ && state_ == State::KeyLine) keyLine(Line(unfinished_));
    unfinished_.clear();
    ended_ = true;
}

template <class Unit>
void KeyLineCutter<Unit>::KeepUnfinished(const Unit* start, const Unit* end) {
    unfinished_.assign(start, end);
    state_ = State::KeyLine;
    if (!MayBeKeyLine(unfinished_)) {
        unfinished_.clear();
        state_ = State::OtherLine;
    }
}

void BindingScanner::Take(std::u16string_view text) {
    lines_.Take(text, [this](std::u16string_view line) { ScanLine(line); });
}

void BindingScanner::Finish() {
    lines_.Finish([this](std::u16string_view line) { ScanLine(line); });
}

void BindingReader::Read(std::string_view bytes) {
    if (!Ended()) decoder_.Decode(bytes);
}

void BindingReader::Finish() {
    decoder_.Finish();
    lines_.Finish([this](std::string_view line) { KeyLine(line); });
    scanner_.Finish();
}

void BindingReader::TakeBytes(std::string_view bytes) {
    const auto keyLine = [this](std::string_view line) { KeyLine(line); };
    if (encoding_ != AsciiBytes::LeadBytePairs) return lines_.Take(bytes, keyLine);
    takenBreaks_.Begin(bytes);
    lines_.Take(bytes, keyLine, takenBreaks_);
    takenBreaks_.End();
}

// A line of bytes that begins like a header or an IP line, decoded alone: it
// begins and ends between two characters. ASCII is widened as it is. A key
// in ASCII bytes is told in the bytes: an IP line's text is decoded behind it.
void BindingReader::KeyLine(std::string_view line) {
    if (line.front() == '[') {
        if (!IsAscii(line)) return scanner_.ScanLine(Decoded(line));
        return scanner_.SetMac(line.substr(1, line.size() >= 2 ? line.size() - 2 : 0));
    }
    const std::string_view start = line.substr(0, kIpKeyBytes.size());
    if (start == kIpKeyBytes) return scanner_.TakeBinding(Decoded(line.substr(start.size())));
    if (!IsAscii(start)) scanner_.ScanLine(Decoded(line));
}

std::u16string_view BindingReader::Decoded(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    line_.resize(bytes.size());
    size_t made = WidenAscii(s, bytes.size(), line_.data());
    if (made < bytes.size()) {
        if (encoding_ == AsciiBytes::Utf8) {
            size_t used = 0;
            made += DecodeUtf8Piece(s + made, bytes.size() - made, true, line_.data() + made, used);
        } else {
            line_ = platform::DecodeAnsi(bytes);
            made = line_.size();
        }
    }
    return {line_.data(), made};
}

void BindingScanner::SetMac(std::string_view asciiSectionName) {
    mac_.Set(asciiSectionName);
}

void BindingScanner::ScanLine(std::u16string_view line) {
    if (line.empty()) return;
    if (line.front() == u'[') {
        mac_.Set(line.substr(1, line.size() >= 2 ? line.size() - 2 : 0));
    } else if (line.substr(0, kIpKey.size()) == kIpKey) {
        TakeBinding(line.substr(kIpKey.size()));
    }
}

void BindingScanner::TakeBinding(std::u16string_view ip) {
    visit_(ip, mac_.View());
}

namespace {

bool IsLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}

// Whether the byte at `at` is a lead byte's second: the lead bytes right in
// front of it are odd in number, counting the one waiting from the last piece
// when they reach back to the start. Behind any other byte a character
// begins.
bool TakenAsSecond(const unsigned char* s, size_t at, bool leadWaits) {
    size_t leads = 0;
    while (leads < at && IsLeadByte(s[at - 1 - leads])) ++leads;
    if (leads == at && leadWaits) ++leads;
    return leads % 2 == 1;
}

}  // namespace

bool TakenLineBreaks::operator()(const char* at) const {
    const auto* s = reinterpret_cast<const unsigned char*>(piece_.data());
    const auto index = static_cast<size_t>(at - piece_.data());
    if (index > 0 && !IsLeadByte(s[index - 1])) return false;  // by far the most
    return TakenAsSecond(s, index, leadWaits_);
}

void TakenLineBreaks::End() {
    const auto* s = reinterpret_cast<const unsigned char*>(piece_.data());
    leadWaits_ = TakenAsSecond(s, piece_.size(), leadWaits_);
}

void ScanBytes(std::string_view bytes, size_t piece, const BindingVisitor& visit) {
    BindingReader reader(visit);
    for (size_t at = 0; at < bytes.size() && !reader.Ended(); at += piece) {
        reader.Read(bytes.substr(at, piece));
    }
    reader.Finish();
}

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
