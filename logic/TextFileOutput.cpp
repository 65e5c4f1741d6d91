#include "logic/TextFileOutput.h"

#include "logic/Platform.h"

namespace wksbind {

std::string EncodeTextFile(const Lines& lines) {
    size_t length = 0;
    for (const std::u16string& line : lines) length += line.size() + 2;
    std::u16string text;
    text.reserve(length);
    for (const std::u16string& line : lines) text.append(line).append(u"\r\n");

    std::string bytes = platform::AnsiCodePage() == 65001 ? "\xEF\xBB\xBF" : "";
    bytes += platform::EncodeAnsi(text);
    return bytes;
}

void SaveTextLines(const std::u16string& path, const Lines& lines) {
    platform::ReplaceFileContent(path, EncodeTextFile(lines));
}

}  // namespace wksbind
