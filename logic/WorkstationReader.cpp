#include "logic/WorkstationReader.h"

#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind {
namespace {

constexpr std::u16string_view kIpKey = u"IpAddr=";

bool StartsWith(std::string_view bytes, std::string_view mark) {
    return bytes.size() >= mark.size() && bytes.compare(0, mark.size(), mark) == 0;
}

std::u16string DecodeUtf16(std::string_view bytes, bool highByteFirst) {
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        text[i] =
            static_cast<char16_t>(highByteFirst ? (first << 8 | second) : (second << 8 | first));
    }
    return text;
}

// Cut(start, count) of the MAC rule, with `start` counted from 0.
std::u16string_view Cut(std::u16string_view name, size_t start, size_t count) {
    return start < name.size() ? name.substr(start, count) : std::u16string_view();
}

// FormatMacText into `mac`, whose room is kept for the next section.
void PutMacText(std::u16string_view name, std::u16string& mac) {
    const std::u16string_view last = name.size() < 2 ? name : name.substr(name.size() - 2);
    mac.clear();
    for (size_t start = 0; start < 10; start += 2) {
        mac += Cut(name, start, 2);
        mac += u'-';
    }
    mac += last;
}

}  // namespace

std::u16string DecodeText(std::string_view bytes) {
    if (StartsWith(bytes, "\xEF\xBB\xBF")) return Utf8ToUtf16(bytes.substr(3));
    if (StartsWith(bytes, "\xFF\xFE")) return DecodeUtf16(bytes.substr(2), false);
    if (StartsWith(bytes, "\xFE\xFF")) return DecodeUtf16(bytes.substr(2), true);
    return platform::DecodeAnsi(bytes);
}

Lines SplitLines(std::u16string_view text) {
    Lines lines;
    ForEachLine(text, [&](std::u16string_view line) { lines.emplace_back(line); });
    return lines;
}

Lines LoadTextLines(const std::u16string& path) {
    return SplitLines(DecodeText(platform::ReadFileBytes(path)));
}

std::u16string FormatMacText(std::u16string_view name) {
    std::u16string mac;
    mac.reserve(17);
    PutMacText(name, mac);
    return mac;
}

Lines ScanWorkstationText(std::u16string_view text) {
    Lines bindings;
    std::u16string currentMac;
    ForEachLine(text, [&](std::u16string_view line) {
        if (!line.empty() && line.front() == u'[') {
            const size_t nameLength = line.size() >= 2 ? line.size() - 2 : 0;
            PutMacText(line.substr(1, nameLength), currentMac);
        } else if (line.substr(0, kIpKey.size()) == kIpKey) {
            const std::u16string_view ip = line.substr(kIpKey.size());
            std::u16string& binding = bindings.emplace_back();
            binding.reserve(ip.size() + 1 + currentMac.size());
            binding.append(ip).append(1, u' ').append(currentMac);
        }
    });
    return bindings;
}

Lines ReadWorkstationFile(const std::u16string& path) {
    // The decoded text is the one temporary; its lines are scanned in place.
    const std::u16string text = DecodeText(platform::ReadFileBytes(path));
    return ScanWorkstationText(text);
}

std::u16string SummaryLine(unsigned long long count) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + count % 10));
        count /= 10;
    } while (count != 0);
    return u"共读出" + digits + u"条记录";
}

}  // namespace wksbind
