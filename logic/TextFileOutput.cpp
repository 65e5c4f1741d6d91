/*
 * Turns lines of UTF-16 into ANSI bytes ending in CR LF and hands them to a callback in pieces.
 * ASCII lines go straight into a byte buffer where the code page allows it; other text gathers in
 * text_, and Encode moves it through Put into the same buffer. Finish must come last, since it
 * alone pushes out what is left.
 */
#include "logic/TextFileOutput.h"

#include <algorithm>

#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind {
namespace {

constexpr unsigned kUtf8 = 65001;
constexpr size_t kPieceUnits = 32768;  // text encoded at once: 64 KiB of UTF-16

}  // namespace

// The initializer of asciiAsIs_ reads inPieces_, so inPieces_ must stay declared first in the
// class.
TextFileEncoder::TextFileEncoder(Write write, FileKind kind)
    : write_(std::move(write)),
      inPieces_(!platform::KeepsShiftState(platform::AnsiCodePage())),
      asciiAsIs_(inPieces_ &&
                 (platform::AnsiCodePageKeepsAscii() || platform::AnsiCodePagePairsLeadBytes())),
      buffer_(new char[kBufferSize]) {
    // Under UTF-8 the mark EF BB BF (U+FEFF encoded) leads a text file.
    if (kind == FileKind::Text && platform::AnsiCodePage() == kUtf8) {
        Put(platform::EncodeAnsi(u"\uFEFF"));
    }
}

void TextFileEncoder::Add(std::u16string_view line) {
    Add({line});
}

void TextFileEncoder::Add(std::initializer_list<std::u16string_view> parts) {
    if (asciiAsIs_ && AddNarrowed(parts)) return;
    for (std::u16string_view part : parts) text_.append(part);
    text_.append(u"\r\n");
    // With asciiAsIs_ set, text is encoded at once, so that a later ASCII line, which skips text_,
    // cannot land in front of it.
    if (asciiAsIs_ || (inPieces_ && text_.size() >= kPieceUnits)) Encode();
}

void TextFileEncoder::AddAscii(std::string_view line) {
    if (!asciiAsIs_) return Add(std::u16string(line.begin(), line.end()));
    const size_t size = line.size() + 2;
    // Emptying the buffer first keeps the order when a line over 65534 characters goes directly to
    // write_.
    if (size > kBufferSize - filled_) Emit();
    if (size > kBufferSize) return write_(std::string(line).append("\r\n"));
    char* const out = buffer_.get() + filled_;
    line.copy(out, line.size());
    out[line.size()] = '\r';
    out[line.size() + 1] = '\n';
    filled_ += size;
}

void TextFileEncoder::Finish() {
    Encode();
    Emit();
}

// In a code page that keeps ASCII (936 among them: every character below
// U+0080 is one byte there), a line of ASCII is its own bytes.
bool TextFileEncoder::AddNarrowed(std::initializer_list<std::u16string_view> parts) {
    size_t size = 2;
    for (std::u16string_view part : parts) {
        size += part.size();
        if (size > kBufferSize) return false;  // a line longer than the buffer is text
    }
    if (size > kBufferSize - filled_) Emit();
    char* out = buffer_.get() + filled_;
    for (std::u16string_view part : parts) {
        // On failure filled_ has not moved, so the characters already copied are overwritten later
        // and Add encodes the whole line instead.
        if (NarrowAscii(part.data(), part.size(), out) < part.size()) return false;
        out += part.size();
    }
    out[0] = '\r';
    out[1] = '\n';
    filled_ += size;
    return true;
}

void TextFileEncoder::Encode() {
    if (text_.empty()) return;
    Put(platform::EncodeAnsi(text_));
    text_.clear();
}

void TextFileEncoder::Put(std::string_view bytes) {
    if (bytes.size() > kBufferSize - filled_) Emit();
    if (bytes.size() > kBufferSize) return write_(bytes);
    std::copy(bytes.begin(), bytes.end(), buffer_.get() + filled_);
    filled_ += bytes.size();
}

void TextFileEncoder::Emit() {
    if (filled_ == 0) return;
    const size_t size = filled_;
    // Reset before the call: if write_ throws, these bytes are not handed on a second time.
    filled_ = 0;
    write_({buffer_.get(), size});
}

std::string EncodeTextFile(const Lines& lines, FileKind kind) {
    std::string bytes;
    TextFileEncoder encoder([&bytes](std::string_view piece) { bytes.append(piece); }, kind);
    for (const std::u16string& line : lines) encoder.Add(line);
    encoder.Finish();
    return bytes;
}

void SaveTextLines(const std::u16string& path, const Lines& lines, FileKind kind) {
    // All bytes are made before the file is touched, so a failure in encoding leaves it as it was.
    platform::ReplaceFileContent(path, EncodeTextFile(lines, kind));
}

}  // namespace wksbind
