// POSIX hosts: the text the system hands over and takes (file names,
// arguments, messages) in the locale's character set, every byte kept.
// UTF-8 is converted by the program's own code (logic/Utf.h), the other sets
// by iconv: the static build has no iconv module, not even UTF-16's.
#include "logic/platform/SystemTextPosix.h"

#include <errno.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>

#include "logic/Utf.h"
#include "logic/platform/IconvPosix.h"
#include "logic/platform/SystemText.h"

namespace wksbind::platform {
namespace {

// The character set of file names, arguments and messages: the locale's, or
// UTF-8 when the locale names none (C, POSIX) or one iconv does not know.
const std::string& SystemCharset() {
    static const std::string charset = [] {
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = getenv(variable);
            if (value == nullptr || *value == '\0') continue;
            const std::string locale = value;
            const size_t dot = locale.find('.');
            if (dot == std::string::npos) break;
            const std::string name = locale.substr(dot + 1, locale.find('@') - dot - 1);
            if (IconvHandle("UTF-16LE", name).valid() && IconvHandle(name, "UTF-16LE").valid()) {
                return name;
            }
            break;
        }
        return std::string("UTF-8");
    }();
    return charset;
}

bool SystemCharsetIsUtf8() {
    static const bool utf8 = [] {
        std::string name;
        for (char c : SystemCharset()) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != '-' && c != '_') name += c;
        }
        return name == "UTF8";
    }();
    return utf8;
}

// A byte that is no character of the system's set travels as this code
// unit plus the byte: a lone low surrogate, which no decoded character gives.
constexpr char16_t kEscapedByte = 0xDC00;

bool IsEscapedByte(std::u16string_view text, size_t at) {
    const char16_t unit = text[at];
    const bool afterHighSurrogate = at > 0 && text[at - 1] >= 0xD800 && text[at - 1] <= 0xDBFF;
    return unit >= 0xDC00 && unit <= 0xDCFF && !afterHighSurrogate;
}

// Appends `text` (without escaped bytes) in the system's set to `out`. A
// character the set lacks fails the whole when `exact`, and becomes "?"
// otherwise.
bool EncodeRun(const IconvHandle& cd, std::u16string_view text, std::string& out, bool exact) {
    iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t inLeft = text.size() * 2;
    char buffer[256];
    while (true) {
        char* dst = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = inLeft > 0 ? iconv(cd.cd, &in, &inLeft, &dst, &outLeft)
                                         : iconv(cd.cd, nullptr, nullptr, &dst, &outLeft);
        const int error = errno;
        out.append(buffer, sizeof buffer - outLeft);
        if (result != static_cast<size_t>(-1)) {
            if (inLeft == 0 && dst == buffer) return true;  // the closing shift sequence is out
            continue;
        }
        if (error == E2BIG) continue;
        if (exact) return false;
        out += '?';
        in += std::min<size_t>(2, inLeft);
        inLeft -= std::min<size_t>(2, inLeft);
    }
}

// EncodeRun for UTF-8: a lone surrogate is the character it lacks.
bool EncodeUtf8Run(std::u16string_view text, std::string& out, bool exact) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const bool high = i < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF;
        const bool paired =
            high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
        if (paired) {
            ++i;
            continue;
        }
        const bool lone = i < text.size() && text[i] >= 0xD800 && text[i] <= 0xDFFF;
        if (i < text.size() && !lone) continue;
        out += Utf16ToUtf8(text.substr(start, i - start));
        if (lone && exact) return false;
        if (lone) out += '?';
        start = i + 1;
    }
    return true;
}

// The character that the UTF-8 bytes at the start of `bytes` make, when the
// shortest run of them that makes one encodes back to exactly those bytes;
// its length, or 0.
size_t DecodeUtf8Character(std::string_view bytes, std::u16string& text) {
    for (size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
        const std::u16string made = Utf8ToUtf16(bytes.substr(0, length));
        if (Utf16ToUtf8(made) != bytes.substr(0, length)) continue;
        text += made;
        return length;
    }
    return 0;
}

// Encodes text of the system (a path, a message): escaped bytes become the
// bytes again, the rest goes through iconv.
bool EncodeSystemText(std::u16string_view text, std::string& out, bool exact) {
    const bool utf8 = SystemCharsetIsUtf8();
    std::optional<IconvHandle> cd;
    if (!utf8) cd.emplace(SystemCharset(), "UTF-16LE");
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsEscapedByte(text, i)) continue;
        const std::u16string_view run = text.substr(start, i - start);
        if (!(utf8 ? EncodeUtf8Run(run, out, exact) : EncodeRun(*cd, run, out, exact)))
            return false;
        if (i < text.size()) out += static_cast<char>(text[i] - kEscapedByte);
        start = i + 1;
    }
    return true;
}

}  // namespace

std::u16string DecodeSystemText(std::string_view bytes) {
    if (SystemCharsetIsUtf8()) {
        std::u16string text;
        text.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size();) {
            const size_t length = DecodeUtf8Character(bytes.substr(i), text);
            if (length == 0)
                text += static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(bytes[i]));
            i += length == 0 ? 1 : length;
        }
        return text;
    }
    const IconvHandle in("UTF-16LE", SystemCharset());
    const IconvHandle out(SystemCharset(), "UTF-16LE");
    std::u16string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        bool taken = false;
        // The shortest run of bytes that makes a character and encodes back
        // to exactly these bytes.
        for (size_t length = 1; length <= 4 && i + length <= bytes.size() && !taken; ++length) {
            char16_t units[4];
            char* src = const_cast<char*>(bytes.data() + i);
            size_t srcLeft = length;
            char* dst = reinterpret_cast<char*>(units);
            size_t dstLeft = sizeof units;
            iconv(in.cd, nullptr, nullptr, nullptr, nullptr);
            const size_t result = iconv(in.cd, &src, &srcLeft, &dst, &dstLeft);
            if (result == static_cast<size_t>(-1) && errno != EINVAL) break;
            if (result == static_cast<size_t>(-1) || srcLeft != 0 || dstLeft == sizeof units)
                continue;
            const std::u16string_view made(units, (sizeof units - dstLeft) / 2);
            std::string back;
            if (!EncodeRun(out, made, back, true) || back != bytes.substr(i, length)) break;
            text.append(made);
            i += length;
            taken = true;
        }
        if (!taken) {
            text += static_cast<char16_t>(kEscapedByte + byte);
            ++i;
        }
    }
    return text;
}

std::string EncodeSystemText(std::u16string_view text) {
    std::string bytes;
    EncodeSystemText(text, bytes, false);
    return bytes;
}

bool EncodeSystemTextExactly(std::u16string_view text, std::string& out) {
    return EncodeSystemText(text, out, true);
}

}  // namespace wksbind::platform
