#include "WorkstationFiles.h"

#include <cstdio>

#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::bench {
namespace {

std::u16string Ascii(const char* text) {
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// One workstation: its header and eight keys.
std::u16string Workstation(unsigned n, bool chinese) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "[001A2B%06X]\r\nName=PC%06u\r\nIpAddr=10.%u.%u.%u\r\nMask=255.255.0.0\r\n"
                  "Gateway=10.%u.0.254\r\nDNS=10.0.0.253\r\nImage=win10-%02u.vhd\r\nEnabled=1\r\n",
                  n, n, (n >> 16) & 255, (n >> 8) & 255, n & 255, (n >> 16) & 255, n % 20);
    std::u16string text = Ascii(buffer);
    std::snprintf(buffer, sizeof buffer, "%02u\r\n", n % 40);
    text += (chinese ? u"Room=机房" : u"Room=Room-") + Ascii(buffer);
    return text;
}

}  // namespace

std::string MakeWorkstationFile(unsigned count, Encoding encoding) {
    std::u16string text;
    text.reserve(size_t{count} * 160);
    for (unsigned n = 1; n <= count; ++n) text += Workstation(n, encoding != Encoding::Ascii);
    switch (encoding) {
        case Encoding::Ascii:
            return Utf16ToUtf8(text);
        case Encoding::Utf8:
            return "\xEF\xBB\xBF" + Utf16ToUtf8(text);
        case Encoding::Gbk:
            break;
    }
    platform::OverrideAnsiCodePage(936);
    std::string bytes = platform::EncodeAnsi(text);
    platform::OverrideAnsiCodePage(0);
    return bytes;
}

}  // namespace wksbind::bench
