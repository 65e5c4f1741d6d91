#include "logic/TextFileOutput.h"

#include "logic/Platform.h"

namespace wksbind {
namespace {

// Lines are encoded in batches of about this many code units: a batch stays
// in the processor's cache between being joined and being encoded.
constexpr size_t kBatch = size_t{1} << 15;

}  // namespace

std::string EncodeTextFile(const Lines& lines) {
    // Under UTF-8 the mark EF BB BF is U+FEFF encoded: it leads the first batch.
    const bool utf8 = platform::AnsiCodePage() == 65001;
    size_t length = utf8 ? 1 : 0;
    for (const std::u16string& line : lines) length += line.size() + 2;
    std::string bytes;
    bytes.reserve(length);
    std::u16string batch;
    batch.reserve(kBatch);
    if (utf8) batch += u'\uFEFF';
    // A batch ends behind a line break, never inside a character.
    for (const std::u16string& line : lines) {
        batch.append(line).append(u"\r\n");
        if (batch.size() >= kBatch) {
            bytes += platform::EncodeAnsi(batch);
            batch.clear();
        }
    }
    bytes += platform::EncodeAnsi(batch);
    return bytes;
}

void SaveTextLines(const std::u16string& path, const Lines& lines) {
    platform::ReplaceFileContent(path, EncodeTextFile(lines));
}

}  // namespace wksbind
