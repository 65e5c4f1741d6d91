/*
 * Turns the bytes or the text of a workstation file into bindings, and holds whole-text helpers
 * beside that. Decoded text goes through a BindingScanner, bytes and open files through a
 * BindingReader, and either one calls the visitor as bindings are found; the functions that return
 * a list of bindings pass a visitor that fills it. Finish has to follow the last piece, because a
 * last line without a line break counts only then. DecodeText and SplitLines work on a whole text
 * at once and serve LoadTextLines.
 */
#include "logic/WorkstationReader.h"

#include <algorithm>

#include "logic/LineScan.h"
#include "logic/Platform.h"
#include "logic/TextStream.h"
#include "logic/Utf.h"

namespace wksbind {
namespace {

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.size() >= mark.size() && bytes.compare(0, mark.size(), mark) == 0;
}

std::u16string DecodeUtf16(std::string_view bytes, bool highByteFirst) {
    // Put together piece by piece in a small buffer and appended, so the text
    // is written once.
    constexpr size_t kPiece = 4096;
    const size_t units = bytes.size() / 2;
    std::u16string text;
    text.reserve(units);
    char16_t piece[kPiece];
    for (size_t done = 0; done < units;) {
        const size_t size = std::min(kPiece, units - done);
        for (size_t i = 0; i < size; ++i, ++done) {
            // The casts matter where char is signed: a low byte such as 0xE9 would otherwise widen
            // to a negative value, and its sign bits would overwrite the high byte.
            const auto first = static_cast<unsigned char>(bytes[2 * done]);
            const auto second = static_cast<unsigned char>(bytes[2 * done + 1]);
            piece[i] = static_cast<char16_t>(highByteFirst ? (first << 8 | second)
                                                           : (second << 8 | first));
        }
        text.append(piece, size);
    }
    return text;
}

// Adds each binding as its binding line.
BindingVisitor CollectInto(Lines& bindings) {
    // The visitor holds a reference to the list, so the list must outlive it.
    return [&bindings](std::u16string_view ip, std::u16string_view mac) {
        std::u16string& binding = bindings.emplace_back();
        binding.reserve(ip.size() + 1 + mac.size());
        binding.append(ip).append(1, u' ').append(mac);
    };
}

}  // namespace

// A mark counts only when it is whole: bytes that end inside one are decoded as ANSI.
std::u16string DecodeText(std::string_view bytes) {
    if (StartsWith(bytes, "\xEF\xBB\xBF")) return Utf8ToUtf16(bytes.substr(3));
    if (StartsWith(bytes, "\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
    if (StartsWith(bytes, "\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
    return platform::DecodeAnsi(bytes);
}

Lines SplitLines(std::u16string_view text) {
    Lines lines;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p != end && *p != u'\0') {
        const char16_t* const start = p;
        p = detail::FindLineEnd(p, end);
        lines.emplace_back(start, static_cast<size_t>(p - start));
        // Testing CR before LF makes CR LF one break but LF CR two: "a", LF, CR, "b" gives "a", an
        // empty line and "b".
        if (p != end && *p == u'\r') ++p;
        if (p != end && *p == u'\n') ++p;
    }
    return lines;
}

Lines LoadTextLines(const std::u16string& path) {
    return SplitLines(DecodeText(platform::ReadFileBytes(path)));
}

std::u16string FormatMacText(std::u16string_view name) {
    // The view is copied while the temporary MacText still exists; returning the view itself would
    // outlast it.
    return std::u16string(detail::MacText(name).View());
}

namespace {

// The visitor's type picks the BindingScanner constructor. The scanner keeps a pointer to `visit`,
// which therefore has to live until Finish has returned.
template <class Visitor>
void ScanText(std::u16string_view text, const Visitor& visit) {
    detail::BindingScanner scanner(visit);
    scanner.Take(text);
    scanner.Finish();
}

template <class Visitor>
unsigned long long ReadInPieces(platform::InputFile& file, const Visitor& visit,
                                const std::function<void(std::string_view)>* eachPiece = nullptr) {
    detail::BindingReader reader(visit);
    unsigned long long read = 0;
    // Behind the first NUL nothing counts: a stream such as /dev/zero is read
    // no further.
    for (std::string_view piece;
         !reader.Ended() && !(piece = file.Next(detail::kBytePiece)).empty();) {
        // Counts the whole piece, even when a NUL ends the text inside it.
        read += piece.size();
        if (eachPiece) (*eachPiece)(piece);
        reader.Read(piece);
    }
    reader.Finish();
    return read;
}

}  // namespace

void ForEachBinding(std::u16string_view text, const BindingVisitor& visit) {
    ScanText(text, visit);
}

void ForEachBinding(std::u16string_view text, const SectionBindingVisitor& visit) {
    ScanText(text, visit);
}

Lines ScanWorkstationText(std::u16string_view text) {
    Lines bindings;
    // CollectInto returns a BindingVisitor, which selects the overload without section names; the
    // temporary lives until the call returns.
    ForEachBinding(text, CollectInto(bindings));
    return bindings;
}

void ForEachBindingInBytes(std::string_view bytes, const BindingVisitor& visit) {
    detail::ScanBytes(bytes, detail::kBytePiece, visit);
}

Lines ReadWorkstationFile(const std::u16string& path) {
    // The file is read in one piece and closed; its bytes then go through
    // the same decoding and scan in pieces as a file read piece by piece, so
    // the decoded text is never held whole.
    const platform::FileBytes bytes = platform::ReadFileBytes(path);
    Lines bindings;
    ForEachBindingInBytes(bytes, CollectInto(bindings));
    return bindings;
}

void ForEachBindingInFile(const std::u16string& path, const BindingVisitor& visit) {
    platform::InputFile file(path);
    // The byte count that this overload returns is dropped.
    ForEachBindingInFile(file, visit);
}

unsigned long long ForEachBindingInFile(platform::InputFile& file, const BindingVisitor& visit) {
    return ReadInPieces(file, visit);
}

unsigned long long ForEachBindingInFile(platform::InputFile& file,
                                        const SectionBindingVisitor& visit) {
    return ReadInPieces(file, visit);
}

unsigned long long ForEachBindingInFile(platform::InputFile& file,
                                        const SectionBindingVisitor& visit,
                                        const std::function<void(std::string_view)>& eachPiece) {
    return ReadInPieces(file, visit, &eachPiece);
}

std::u16string SummaryLine(unsigned long long count) {
    std::u16string digits;
    // The body runs once even for a count of 0, which gives "0". Digits come out last first, so
    // they are put in front: 120 grows as "0", "20", "120".
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + count % 10));
        count /= 10;
    } while (count != 0);
    return u"共读出" + digits + u"条记录";
}

}  // namespace wksbind
