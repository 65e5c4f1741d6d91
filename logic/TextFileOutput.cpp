#include "logic/TextFileOutput.h"

#include "logic/Platform.h"

namespace wksbind {

std::string EncodeTextFile(const Lines& lines) {
    // Under UTF-8 the mark EF BB BF is U+FEFF encoded: it leads the text, so
    // the bytes are made in one piece.
    const bool utf8 = platform::AnsiCodePage() == 65001;
    size_t length = utf8 ? 1 : 0;
    for (const std::u16string& line : lines) length += line.size() + 2;
    std::u16string text;
    text.reserve(length);
    if (utf8) text += u'\uFEFF';
    for (const std::u16string& line : lines) text.append(line).append(u"\r\n");
    return platform::EncodeAnsi(text);
}

void SaveTextLines(const std::u16string& path, const Lines& lines) {
    platform::ReplaceFileContent(path, EncodeTextFile(lines));
}

}  // namespace wksbind
