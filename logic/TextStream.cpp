// The reading path's lines: cut in the bytes or in the decoded text, each
// section header and IP line scanned as it comes (BindingReader,
// BindingScanner). The bytes are decoded in TextDecoder.cpp; the key lines
// are searched for in LineScan.cpp.
#include "logic/TextStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::detail {
namespace {

constexpr std::u16string_view kIpKey = u"IpAddr=";
constexpr std::string_view kIpKeyBytes = "IpAddr=";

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
    SetSectionName(asciiSectionName);
}

template <class Unit>
void BindingScanner::SetSectionName(std::basic_string_view<Unit> name) {
    mac_.Set(name);
    partialName_ = name.size() != 12;
    if (partialName_ && sectionVisit_) partialSectionName_.assign(name.begin(), name.end());
}

void BindingScanner::ScanLine(std::u16string_view line) {
    if (line.empty()) return;
    if (line.front() == u'[') {
        SetSectionName(line.substr(1, line.size() >= 2 ? line.size() - 2 : 0));
    } else if (line.substr(0, kIpKey.size()) == kIpKey) {
        TakeBinding(line.substr(kIpKey.size()));
    }
}

void BindingScanner::TakeBinding(std::u16string_view ip) {
    if (visit_) return (*visit_)(ip, mac_.View());
    (*sectionVisit_)(ip, mac_.View(), partialName_ ? &partialSectionName_ : nullptr);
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

}  // namespace wksbind::detail
