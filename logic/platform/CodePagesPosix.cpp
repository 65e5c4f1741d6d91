// POSIX hosts: the code pages by number and by name. The locale's character
// set (LC_ALL, LC_CTYPE or LANG) stands for the ANSI code page; the tables
// built into the program convert 1252 and 936, iconv the others
// (WindowsCodecPosix.cpp); UTF-8 counts as code page 65001.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "logic/Utf.h"
#include "logic/platform/CodePages.h"
#include "logic/platform/CompiledCodePages.h"
#include "logic/platform/IconvPosix.h"
#include "logic/platform/WindowsCodecPosix.h"

namespace wksbind::platform {
namespace {

constexpr unsigned kUtf8 = 65001;
constexpr unsigned kWestern = 1252;  // when the locale names no character set
constexpr unsigned kChinese = 936;

unsigned overrideCodePage = 0;

// The name in upper case without "-" and "_". ASCII only, whatever locale
// the program has set (a Turkish one would not make "i" "I").
std::string Normalized(std::string name) {
    std::string out;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != '-' && c != '_') out += c;
    }
    return out;
}

unsigned CodePageOfCharset(const std::string& charset) {
    static const std::map<std::string, unsigned> known = {
        {"UTF8", kUtf8},     {"GBK", 936},         {"GB2312", 936},
        {"EUCCN", 936},      {"GB18030", 54936},   {"BIG5", 950},
        {"SJIS", 932},       {"SHIFTJIS", 932},    {"EUCKR", 949},
        {"ISO88591", 28591}, {"LATIN1", 28591},    {"KOI8R", 20866},
    };
    const std::string name = Normalized(charset);
    if (auto it = known.find(name); it != known.end()) return it->second;
    if (name.size() > 2 && name.compare(0, 2, "CP") == 0 &&
        std::all_of(name.begin() + 2, name.end(), ::isdigit)) {
        return static_cast<unsigned>(std::stoul(name.substr(2)));
    }
    return kWestern;
}

unsigned SystemCodePage() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        std::string locale = value;
        const size_t dot = locale.find('.');
        if (dot == std::string::npos) return kWestern;
        return CodePageOfCharset(locale.substr(dot + 1, locale.find('@') - dot - 1));
    }
    return kWestern;
}

}  // namespace

std::string CharsetOfCodePage(unsigned codePage) {
    switch (codePage) {
        case kUtf8: return "UTF-8";
        case 936: return "GBK";
        case 54936: return "GB18030";
        case 950: return "BIG5";
        case 20866: return "KOI8-R";
        case 28591: return "ISO-8859-1";
        case 21866: return "KOI8-U";
        case 20127: return "ASCII";
        case 20932: return "EUC-JP";
        case 10000: return "MACINTOSH";
        case 37: return "CP037";
        default: break;
    }
    // Windows numbers the ISO 8859 parts from 28591 on (28603 is part 13).
    if ((codePage >= 28592 && codePage <= 28599) || codePage == 28603 || codePage == 28605) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
    }
    return "CP" + std::to_string(codePage);
}

unsigned AnsiCodePage() {
    if (overrideCodePage != 0) return overrideCodePage;
    static const unsigned system = SystemCodePage();
    return system;
}

void OverrideAnsiCodePage(unsigned codePage) { overrideCodePage = codePage; }

bool IsSupportedCodePage(unsigned codePage) {
    if (codePage == kUtf8 || CompiledCodePageOf(codePage) != nullptr) return true;
    const std::string charset = CharsetOfCodePage(codePage);
    return IconvHandle("UTF-16LE", charset).valid() && IconvHandle(charset, "UTF-16LE").valid();
}

std::u16string DecodeAnsi(std::string_view bytes) {
    const unsigned codePage = AnsiCodePage();
    return codePage == kUtf8 ? Utf8ToUtf16(bytes) : DecodeInCodePage(codePage, bytes);
}

bool AnsiCodePageKeepsAscii() {
    const unsigned codePage = AnsiCodePage();
    // Only single-byte code pages: in a multi-byte one a lead byte may take
    // the CR or LF behind it as its second byte.
    return codePage == kUtf8 || KeepsAsciiInSingleBytes(codePage);
}

bool AnsiCodePagePairsLeadBytes() {
    const unsigned codePage = AnsiCodePage();
    return codePage == kChinese && PairsLeadBytes(codePage);
}

std::string EncodeAnsi(std::u16string_view text) {
    const unsigned codePage = AnsiCodePage();
    return codePage == kUtf8 ? Utf16ToUtf8(text) : EncodeInCodePage(codePage, text);
}

}  // namespace wksbind::platform
