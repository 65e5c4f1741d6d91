// TextDecoder: a file's bytes, piece by piece, decoded in the encoding its
// byte-order mark picks, or handed on undecoded where the reader finds its
// lines in the bytes.
#include <algorithm>

#include "logic/Platform.h"
#include "logic/TextStream.h"
#include "logic/Utf.h"

namespace wksbind::detail {
namespace {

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

}  // namespace wksbind::detail
