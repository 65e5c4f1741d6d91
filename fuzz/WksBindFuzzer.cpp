// libFuzzer harness: arbitrary bytes through everything a workstation file
// meets on its way to a saved batch or router list. The first byte picks the
// code page that stands for the system's ANSI code page; the rest is the file.
//
// Beyond "no crash, no sanitizer report", every input must keep these promises:
//   - no line holds CR, LF or NUL, and the scan agrees with a plain reading of
//     the line rules;
//   - every batch line between "arp.exe -d" and "exit" is "arp.exe -s "
//     followed only by batch-safe characters, one per batch-safe binding line;
//     made in bytes as the bindings arrive, it is the same line;
//   - the router list has one line per binding line, of the same length,
//     without "-";
//   - the bytes of a saved file decode back to the same lines wherever the code
//     page can hold them;
//   - read as a stream, in pieces of random sizes (single bytes among them),
//     the bytes decode to the text of DecodeText and give the bindings of the
//     whole text, and so does the text fed to the scan in random pieces.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logic/BindingFormats.h"
#include "logic/Platform.h"
#include "logic/TextFileOutput.h"
#include "logic/TextStream.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

namespace wksbind {
namespace {

constexpr unsigned kCodePages[] = {1252, 936, 65001};
constexpr unsigned kEbcdic = 500;

[[noreturn]] void Broken(const char* promise) {
    fprintf(stderr, "broken promise: %s\n", promise);
    abort();
}

void Expect(bool holds, const char* promise) {
    if (!holds) Broken(promise);
}

bool HasLineBreakOrNul(std::u16string_view line) {
    return line.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// Line splitting as the rules say it, written apart from the library's.
Lines PlainSplit(std::u16string_view text) {
    Lines lines;
    size_t at = 0;
    while (at < text.size() && text[at] != u'\0') {
        std::u16string line;
        while (at < text.size() && text[at] != u'\r' && text[at] != u'\n' && text[at] != u'\0') {
            line += text[at++];
        }
        lines.push_back(line);
        if (at < text.size() && text[at] == u'\r') ++at;
        if (at < text.size() && text[at] == u'\n') ++at;
    }
    return lines;
}

// The MAC text as the rules say it: characters 1-2, 3-4, 5-6, 7-8, 9-10 (as
// far as the name reaches) and the last two, joined by five hyphens.
std::u16string PlainMac(const std::u16string& name) {
    std::u16string mac;
    for (size_t start = 0; start < 10; start += 2) {
        if (start < name.size()) mac += name.substr(start, 2);
        mac += u'-';
    }
    mac += name.size() < 2 ? name : name.substr(name.size() - 2);
    return mac;
}

// The scan as the rules say it, on already split lines.
Lines PlainScan(const Lines& lines) {
    Lines bindings;
    std::u16string mac;
    for (const std::u16string& line : lines) {
        if (!line.empty() && line[0] == u'[') {
            const std::u16string name = line.size() <= 2 ? u"" : line.substr(1, line.size() - 2);
            mac = PlainMac(name);
            Expect(FormatMacText(name) == mac, "a MAC text is cut as the rule says");
        } else if (line.size() >= 7 && line.compare(0, 7, u"IpAddr=") == 0) {
            bindings.push_back(line.substr(7) + u" " + mac);
        }
    }
    return bindings;
}

bool BatchSafeChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u':' || c == u' ';
}

bool AllBatchSafe(std::u16string_view text) {
    for (char16_t c : text) {
        if (!BatchSafeChar(c)) return false;
    }
    return true;
}

void CheckArpScript(const Lines& bindings, const Lines& script) {
    Expect(script.size() >= 2 && script[0] == u"@echo off" && script[1] == u"arp.exe -d",
           "a batch begins with @echo off and arp.exe -d");
    if (bindings.empty()) {
        Expect(script.size() == 2, "an empty list gives two batch lines");
        return;
    }
    Expect(script.back() == u"exit", "a batch of a non-empty list ends in exit");
    size_t safe = 0;
    for (const std::u16string& binding : bindings) safe += AllBatchSafe(binding);
    Expect(script.size() == safe + 3, "one batch line per batch-safe binding line");
    constexpr std::u16string_view kPrefix = u"arp.exe -s ";
    for (size_t i = 2; i + 1 < script.size(); ++i) {
        const std::u16string_view line = script[i];
        Expect(line.substr(0, kPrefix.size()) == kPrefix, "a binding batch line starts arp.exe -s");
        Expect(AllBatchSafe(line.substr(kPrefix.size())),
               "a batch line holds batch-safe characters");
    }
}

void CheckRouterList(const Lines& bindings, const Lines& list) {
    Expect(list.size() == bindings.size(), "one router line per binding line");
    for (size_t i = 0; i < list.size(); ++i) {
        Expect(list[i].size() == bindings[i].size(), "a router line keeps its length");
        Expect(list[i].find(u'-') == std::u16string::npos, "a router line holds no hyphen");
    }
}

bool StartsWithMark(std::string_view bytes) {
    for (std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
        if (bytes.substr(0, mark.size()) == mark) return true;
    }
    return false;
}

// Saves `lines` as bytes and reads them back.
void CheckRoundTrip(const Lines& lines, unsigned codePage) {
    const std::string bytes = EncodeTextFile(lines);
    size_t pairs = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) pairs += bytes[i] == '\r' && bytes[i + 1] == '\n';
    Expect(pairs == lines.size(), "a saved file holds one CR LF per line");
    Expect(lines.empty() || bytes.substr(bytes.size() - 2) == "\r\n", "a saved file ends in CR LF");
    if (codePage != 65001 && StartsWithMark(bytes)) return;  // the reader takes it for a mark

    std::u16string text;
    for (const std::u16string& line : lines) text.append(line).append(u"\r\n");
    const bool held = platform::DecodeAnsi(platform::EncodeAnsi(text)) == text;
    const Lines back = SplitLines(DecodeText(bytes));
    Expect(back.size() == lines.size(), "a saved file reads back as many lines");
    if (held) Expect(back == lines, "a saved file reads back the same lines");
}

// Piece sizes drawn from the input itself, so that a failure repeats: all
// single units, all small, or anything up to the whole.
class PieceSizes {
  public:
    explicit PieceSizes(std::string_view bytes) {
        for (unsigned char b : bytes) state_ = (state_ ^ b) * 0x100000001B3u;
        mode_ = Next() % 3;
    }
    size_t Next(size_t left) {
        switch (mode_) {
            case 0:
                return 1;
            case 1:
                return 1 + Next() % 8;
            default:
                return 1 + Next() % (left == 0 ? 1 : left);
        }
    }

  private:
    std::uint64_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::uint64_t state_ = 0xCBF29CE484222325u;
    std::uint64_t mode_ = 0;
};

class TextCollector final : public detail::TextSink {
  public:
    void Take(std::u16string_view piece) override { text.append(piece); }
    std::u16string text;
};

BindingVisitor CollectInto(Lines& bindings) {
    return [&bindings](std::u16string_view ip, std::u16string_view mac) {
        bindings.push_back(std::u16string(ip) + u" " + std::u16string(mac));
    };
}

void CheckStream(std::string_view bytes, const std::u16string& text, const Lines& bindings) {
    PieceSizes sizes(bytes);
    TextCollector collector;
    detail::TextDecoder decoder(collector);
    for (size_t at = 0; at < bytes.size();) {
        const size_t size = sizes.Next(bytes.size() - at);
        decoder.Decode(bytes.substr(at, size));
        at += size;
    }
    decoder.Finish();
    Expect(collector.text == text, "the stream decodes the text of DecodeText");

    Lines streamed;
    const BindingVisitor visit = CollectInto(streamed);
    detail::BindingReader reader(visit);
    for (size_t at = 0; at < bytes.size();) {
        const size_t size = sizes.Next(bytes.size() - at);
        reader.Read(bytes.substr(at, size));
        at += size;
    }
    reader.Finish();
    Expect(streamed == bindings, "the stream of bytes gives the bindings of the whole text");

    Lines scanned;
    const BindingVisitor scan = CollectInto(scanned);
    detail::BindingScanner scanner(scan);
    for (size_t at = 0; at < text.size();) {
        const size_t size = sizes.Next(text.size() - at);
        scanner.Take(std::u16string_view(text).substr(at, size));
        at += size;
    }
    scanner.Finish();
    Expect(scanned == bindings, "the text in pieces gives the bindings of the whole text");
}

// The batch line of each binding, made in bytes as the bindings arrive, is
// the line BuildArpScript makes of the binding line.
void CheckArpLinesInBytes(std::string_view bytes) {
    std::string line;
    ForEachBindingInBytes(bytes, [&line](std::u16string_view ip, std::u16string_view mac) {
        const std::u16string binding = std::u16string(ip) + u" " + std::u16string(mac);
        const bool made = ArpScriptLineBytes(ip, mac, line);
        Expect(made == IsBatchSafe(binding), "a batch line in bytes for each batch-safe binding");
        if (made) {
            Expect(line == Utf16ToUtf8(std::u16string(kArpScriptAdd) + binding),
                   "the batch line in bytes is that of the binding line");
        }
    });
}

void CheckUtf8(std::string_view bytes) {
    const std::u16string text = Utf8ToUtf16(bytes);
    if (text.find(u'\uFFFD') == std::u16string::npos) {
        Expect(Utf16ToUtf8(text) == bytes, "well-formed UTF-8 survives a round trip");
    }
}

}  // namespace
}  // namespace wksbind

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace wksbind;
    if (size == 0) return 0;
    const unsigned codePage = kCodePages[data[0] % 3];
    platform::OverrideAnsiCodePage(codePage);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::u16string text = DecodeText(bytes);
    const Lines lines = SplitLines(text);
    Expect(lines == PlainSplit(text), "lines are cut at CR, LF, CR LF and the first NUL");
    for (const std::u16string& line : lines) {
        Expect(!HasLineBreakOrNul(line), "no line holds a line break or NUL");
    }

    const Lines bindings = ScanWorkstationText(text);
    Expect(bindings == PlainScan(lines), "one binding line per IP line, with the current MAC");
    CheckStream(bytes, text, bindings);
    CheckArpLinesInBytes(bytes);

    const Lines script = BuildArpScript(bindings);
    CheckArpScript(bindings, script);
    const Lines routerList = BuildRouterList(bindings);
    CheckRouterList(bindings, routerList);

    CheckRoundTrip(script, codePage);
    CheckRoundTrip(routerList, codePage);
    CheckUtf8(bytes);

    // A code page in which ASCII bytes mean other characters (EBCDIC): the
    // stream decodes before it scans.
    platform::OverrideAnsiCodePage(kEbcdic);
    const std::u16string ebcdicText = DecodeText(bytes);
    CheckStream(bytes, ebcdicText, ScanWorkstationText(ebcdicText));
    return 0;
}
