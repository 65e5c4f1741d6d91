#include "logic/TextFileOutput.h"

#include "logic/Platform.h"

namespace wksbind {
namespace {

constexpr unsigned kUtf8 = 65001;
constexpr size_t kPieceUnits = 32768;  // text encoded at once, about

// Code pages whose encoders carry a shift state from one character to the
// next (ISO-2022, HZ, UTF-7, ISCII): their text is encoded in one piece.
bool KeepsShiftState(unsigned codePage) {
    switch (codePage) {
        case 50220:
        case 50221:
        case 50222:
        case 50225:
        case 50227:
        case 50229:
        case 52936:
        case 65000:
            return true;
        default:
            return codePage >= 57002 && codePage <= 57011;
    }
}

}  // namespace

TextFileEncoder::TextFileEncoder(Write write)
    : write_(std::move(write)), inPieces_(!KeepsShiftState(platform::AnsiCodePage())) {
    text_.reserve(kPieceUnits + 256);
    // Under UTF-8 the mark EF BB BF is U+FEFF encoded: it leads the text.
    if (platform::AnsiCodePage() == kUtf8) text_ += u'\uFEFF';
}

void TextFileEncoder::Add(std::u16string_view line) {
    text_.append(line).append(u"\r\n");
    if (inPieces_ && text_.size() >= kPieceUnits) Flush();
}

void TextFileEncoder::Add(std::initializer_list<std::u16string_view> parts) {
    for (std::u16string_view part : parts) text_.append(part);
    text_.append(u"\r\n");
    if (inPieces_ && text_.size() >= kPieceUnits) Flush();
}

void TextFileEncoder::Finish() {
    Flush();
}

void TextFileEncoder::Flush() {
    if (text_.empty()) return;
    const std::string bytes = platform::EncodeAnsi(text_);
    text_.clear();
    write_(bytes);
}

std::string EncodeTextFile(const Lines& lines) {
    std::string bytes;
    TextFileEncoder encoder([&bytes](std::string_view piece) { bytes.append(piece); });
    for (const std::u16string& line : lines) encoder.Add(line);
    encoder.Finish();
    return bytes;
}

void SaveTextLines(const std::u16string& path, const Lines& lines) {
    platform::ReplaceFileContent(path, EncodeTextFile(lines));
}

}  // namespace wksbind
