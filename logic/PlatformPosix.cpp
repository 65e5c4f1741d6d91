// POSIX hosts (the Linux build for tests, benchmarks and the command-line
// tool). The locale's character set (LC_ALL, LC_CTYPE or LANG) stands for
// the ANSI code page and iconv converts it; UTF-8 counts as code page 65001.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::platform {
namespace {

constexpr unsigned kUtf8 = 65001;
constexpr unsigned kWestern = 1252;  // when the locale names no character set
constexpr char16_t kReplacement = u'\uFFFD';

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

struct IconvHandle {
    iconv_t cd;
    IconvHandle(const std::string& to, const std::string& from) : cd(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (valid()) iconv_close(cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

constexpr unsigned kChinese = 936;

// Code page 936 as Windows converts it, where iconv's GBK falls short: the
// two-byte codes GBK leaves unassigned are private use characters. The three
// user-defined areas take U+E000 to U+E765 in order, the remaining codes
// U+E766 onwards in byte order.
char16_t PrivateUseOfUnassignedPair(unsigned lead, unsigned trail, unsigned& nextOther) {
    if (lead >= 0xAA && lead <= 0xAF && trail >= 0xA1)
        return 0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1);
    if (lead >= 0xF8 && trail >= 0xA1) return 0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1);
    if (lead >= 0xA1 && lead <= 0xA7 && trail <= 0xA0) {
        return 0xE4C6 + (lead - 0xA1) * 96 + (trail - 0x40) - (trail > 0x7F ? 1 : 0);
    }
    return static_cast<char16_t>(nextOther++);
}

bool IsTrailByte(unsigned byte) {
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// A code page other than UTF-8. Single-byte code pages decode through a
// table of 256 characters, code page 936 through a table of its byte pairs,
// the others through iconv. Characters that iconv cannot encode but the
// tables give are encoded from the tables.
class Codec {
  public:
    explicit Codec(unsigned codePage) : charset_(CharsetOfCodePage(codePage)) {
        if (!IconvHandle("UTF-16LE", charset_).valid()) charset_ = "CP1252";
        BuildTable();
        asciiAsIs_ = singleByte_ ? TableKeepsAscii() : IsAsciiMultiByte(charset_);
        pairsOf936_ = codePage == kChinese && charset_ == "GBK";
        if (pairsOf936_) {
            // The one byte that Windows gives a character and GBK does not.
            table_[0xFF] = u'\uF8F5';
            tableBytes_[u'\uF8F5'] = "\xFF";
        }
    }

    std::u16string Decode(std::string_view bytes) const {
        if (singleByte_) {
            // Decoded piece by piece into a small buffer and appended: a
            // text made at its full length first would be filled twice.
            std::u16string text;
            text.reserve(bytes.size());
            const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
            char16_t piece[kPiece];
            for (size_t at = 0; at < bytes.size(); at += kPiece) {
                const size_t size = std::min(kPiece, bytes.size() - at);
                for (size_t i = 0; i < size;) {
                    if (asciiAsIs_) i += WidenAscii(s + at + i, size - i, piece + i);
                    if (i < size) piece[i] = table_[s[at + i]], ++i;
                }
                text.append(piece, size);
            }
            return text;
        }
        if (pairsOf936_) return DecodePairs(bytes);
        return asciiAsIs_ ? DecodeAsciiAndRest(bytes) : DecodeWithIconv(bytes);
    }

    bool KeepsAsciiInSingleBytes() const { return singleByte_ && asciiAsIs_; }
    bool PairsLeadBytes() const { return pairsOf936_ && asciiAsIs_; }

    // Runs of ASCII characters are copied; everything else goes through
    // iconv, in pieces that end between two characters.
    std::string Encode(std::u16string_view text) const {
        std::unique_ptr<IconvHandle> cd;  // opened for the first text that is not ASCII
        std::string out;
        out.reserve(text.size());
        while (!text.empty()) {
            size_t piece = text.size();
            if (asciiAsIs_) {
                text.remove_prefix(AppendLeadingAscii(out, text));
                piece = 0;
                while (piece < text.size() && text[piece] >= 0x80) ++piece;
            }
            if (piece == 0) continue;
            if (!cd) {
                cd = std::make_unique<IconvHandle>(charset_, "UTF-16LE");
                BuildPairTableOnce();  // for the pairs iconv cannot encode
            }
            EncodeWithIconv(*cd, text.substr(0, piece), out);
            text.remove_prefix(piece);
        }
        return out;
    }

    // The bytes for a character that iconv cannot encode; empty when the
    // code page lacks it.
    std::string_view TableBytes(char16_t c) const {
        const auto it = tableBytes_.find(c);
        return it == tableBytes_.end() ? std::string_view() : it->second;
    }

  private:
    void BuildTable() {
        IconvHandle cd("UTF-16LE", charset_);
        singleByte_ = true;
        for (int b = 0; b < 256 && singleByte_; ++b) {
            iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
            char byte = static_cast<char>(b);
            char16_t unit[2];
            char* in = &byte;
            char* out = reinterpret_cast<char*>(unit);
            size_t inLeft = 1, outLeft = sizeof unit;
            if (iconv(cd.cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
                outLeft == 2) {
                table_[b] = unit[0];
            } else if (errno == EILSEQ) {
                table_[b] = kReplacement;
            } else {
                singleByte_ = false;  // a lead byte: the code page has multi-byte characters
            }
        }
        if (!singleByte_) return;
        // A byte that the code page leaves unassigned stands for the control
        // character of the same number, as on Windows, and is encoded back
        // to itself.
        for (int b = 0x80; b < 256; ++b) {
            if (table_[b] != kReplacement) continue;
            table_[b] = static_cast<char16_t>(b);
            tableBytes_[static_cast<char16_t>(b)] = std::string(1, static_cast<char>(b));
        }
    }

    // ASCII stands for itself in the single-byte table, and no other byte
    // stands for an ASCII character.
    bool TableKeepsAscii() const {
        for (int b = 0; b < 0x100; ++b) {
            if (b < 0x80 ? table_[b] != b : table_[b] < 0x80) return false;
        }
        return true;
    }

    // Multi-byte code pages in which every byte below 0x80 that begins a
    // character is that ASCII character, with no shift states, and in which
    // CR and LF never continue a character.
    static bool IsAsciiMultiByte(const std::string& charset) {
        for (const char* known : {"GBK", "GB18030", "BIG5", "CP932", "CP936", "CP949", "CP950"}) {
            if (charset == known) return true;
        }
        return false;
    }

    void EncodeWithIconv(const IconvHandle& cd, std::u16string_view text, std::string& out) const {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
        size_t inLeft = text.size() * 2;
        char buffer[4096];
        while (inLeft > 0) {
            char* dst = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(cd.cd, &in, &inLeft, &dst, &outLeft);
            const int error = errno;
            out.append(buffer, sizeof buffer - outLeft);
            if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
            // A character that iconv cannot encode: the bytes of the tables,
            // or else the default character, one for each code unit (also
            // for each half of a surrogate pair).
            char16_t c;
            memcpy(&c, in, 2);
            const std::string_view bytes = TableBytes(c);
            if (bytes.empty()) {
                out += '?';
            } else {
                out.append(bytes);
            }
            in += std::min<size_t>(2, inLeft);
            inLeft -= std::min<size_t>(2, inLeft);
        }
    }

    void BuildPairTableOnce() const {
        if (pairsOf936_) std::call_once(pairTableBuilt_, [this] { BuildPairTable(); });
    }

    // Every byte pair of code page 936, as Windows decodes it: the pair
    // that GBK assigns, or a private use character.
    // Every pair of one lead byte goes to iconv in one call, which stops at
    // each pair GBK leaves unassigned.
    void BuildPairTable() const {
        IconvHandle cd("UTF-16LE", charset_);
        pairs_.assign(0x10000, u'\0');
        unsigned nextOther = 0xE766;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            std::string row;
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (IsTrailByte(trail)) row += {static_cast<char>(lead), static_cast<char>(trail)};
            }
            std::u16string units(row.size() / 2, u'\0');
            char* in = row.data();
            size_t inLeft = row.size();
            iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
            while (inLeft > 0) {
                char* pair = in;
                char* out =
                    reinterpret_cast<char*>(&units[static_cast<size_t>(pair - row.data()) / 2]);
                size_t outLeft = inLeft;  // one code unit for each pair
                const bool done =
                    iconv(cd.cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
                for (; pair < in; pair += 2) {
                    pairs_[lead << 8 | static_cast<unsigned char>(pair[1])] =
                        units[static_cast<size_t>(pair - row.data()) / 2];
                }
                if (done) break;
                // A pair that GBK leaves unassigned.
                const char16_t c =
                    PrivateUseOfUnassignedPair(lead, static_cast<unsigned char>(in[1]), nextOther);
                pairs_[lead << 8 | static_cast<unsigned char>(in[1])] = c;
                tableBytes_[c] = std::string(in, 2);
                in += 2;
                inLeft -= 2;
                iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }

    // A lead byte (81 to FE) and the byte behind it make one character; a
    // pair that is no character becomes "?", and so does a lead byte at the
    // end or before a NUL, which stays. Every other byte is a character.
    std::u16string DecodePairs(std::string_view bytes) const {
        BuildPairTableOnce();
        std::u16string text;
        text.reserve(bytes.size());
        const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
        char16_t piece[kPiece];
        size_t made = 0;
        for (size_t i = 0; i < bytes.size();) {
            if (made == kPiece) text.append(piece, made), made = 0;
            const size_t ascii =
                WidenAscii(s + i, std::min(kPiece - made, bytes.size() - i), piece + made);
            made += ascii;
            i += ascii;
            if (i == bytes.size() || made == kPiece) continue;
            const unsigned b = s[i];
            if (b < 0x81 || b > 0xFE) {
                piece[made++] = table_[b];
                ++i;
            } else if (i + 1 == bytes.size() || s[i + 1] == 0) {
                piece[made++] = u'?';
                ++i;
            } else {
                const char16_t c = pairs_[b << 8 | s[i + 1]];
                piece[made++] = c != 0 ? c : u'?';
                i += 2;
            }
        }
        text.append(piece, made);
        return text;
    }

    // ASCII runs are copied; from the first other byte up to the end of its
    // line (a line feed never continues a character) iconv decodes.
    std::u16string DecodeAsciiAndRest(std::string_view bytes) const {
        IconvHandle cd("UTF-16LE", charset_);
        std::u16string text;
        text.reserve(bytes.size());
        const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
        char16_t piece[kPiece];
        std::u16string line;
        size_t i = 0;
        while (i < bytes.size()) {
            const size_t ascii = WidenAscii(s + i, std::min(kPiece, bytes.size() - i), piece);
            text.append(piece, ascii);
            i += ascii;
            if (i == bytes.size() || s[i] < 0x80) continue;
            const size_t feed = bytes.find('\n', i);
            const size_t end = feed == std::string_view::npos ? bytes.size() : feed + 1;
            line.resize(end - i + 1);
            line.resize(DecodeWithIconv(cd, bytes.substr(i, end - i), line.data(), line.size()));
            text.append(line);
            i = end;
        }
        return text;
    }

    std::u16string DecodeWithIconv(std::string_view bytes) const {
        IconvHandle cd("UTF-16LE", charset_);
        std::u16string text(bytes.size() + 1, u'\0');
        text.resize(DecodeWithIconv(cd, bytes, text.data(), text.size()));
        return text;
    }

    // Decodes into `out`, which has room for `room` code units, at least one
    // per byte, and returns the number of code units made.
    static size_t DecodeWithIconv(const IconvHandle& cd, std::string_view bytes, char16_t* out,
                                  size_t room) {
        iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char* dst = reinterpret_cast<char*>(out);
        size_t outLeft = room * 2;
        while (inLeft > 0) {
            if (iconv(cd.cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
            // An unmapped or cut-off sequence: one replacement character, and
            // decoding goes on behind its first byte.
            char16_t replacement = kReplacement;
            memcpy(dst, &replacement, 2);
            dst += 2;
            outLeft -= 2;
            ++in;
            --inLeft;
            iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
        }
        return static_cast<size_t>(dst - reinterpret_cast<char*>(out)) / 2;
    }

    static constexpr size_t kPiece = 4096;

    std::string charset_;
    bool singleByte_ = false;
    bool asciiAsIs_ = false;
    bool pairsOf936_ = false;
    char16_t table_[256] = {};
    // The pairs of 936, and what they add to tableBytes_, are built the first
    // time a text needs them: that takes longer than reading most files.
    mutable std::once_flag pairTableBuilt_;
    mutable std::vector<char16_t> pairs_;  // by lead << 8 | trail; empty but for 936
    mutable std::unordered_map<char16_t, std::string> tableBytes_;
};

const Codec& CodecFor(unsigned codePage) {
    static std::mutex mutex;
    static std::map<unsigned, std::unique_ptr<Codec>> codecs;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<Codec>& codec = codecs[codePage];
    if (!codec) codec = std::make_unique<Codec>(codePage);
    return *codec;
}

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

// Encodes text of the system (a path, a message): escaped bytes become the
// bytes again, the rest goes through iconv.
bool EncodeSystemText(std::u16string_view text, std::string& out, bool exact) {
    const IconvHandle cd(SystemCharset(), "UTF-16LE");
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsEscapedByte(text, i)) continue;
        if (!EncodeRun(cd, text.substr(start, i - start), out, exact)) return false;
        if (i < text.size()) out += static_cast<char>(text[i] - kEscapedByte);
        start = i + 1;
    }
    return true;
}

std::string NativePath(const std::u16string& path);

std::u16string ErrorText(int error);

}  // namespace

std::u16string DecodeSystemText(std::string_view bytes) {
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

namespace {

// The bytes of a path, exactly as the user gave them. A path that has none
// (a character the system's set lacks) is refused before it gets here.
std::string NativePath(const std::u16string& path) {
    std::string bytes;
    if (!EncodeSystemText(path, bytes, true)) {
        throw EFOpenError(path, ErrorText(EILSEQ));
    }
    return bytes;
}

// Why `path` cannot name a file at all, or 0: a NUL, or a character that
// the system's set cannot write.
int NameError(const std::u16string& path) {
    if (path.find(u'\0') != std::u16string::npos) return EINVAL;
    std::string bytes;
    return EncodeSystemText(path, bytes, true) ? 0 : EILSEQ;
}

// In the locale's language and character set once a program has set its
// locale (wksbind-cli does), in English otherwise.
std::u16string ErrorText(int error) {
    char buffer[256];
    return DecodeSystemText(strerror_r(error, buffer, sizeof buffer));
}

// The path made absolute against the current directory, with "." and ".."
// folded away as the Windows build's GetFullPathNameW does.
std::u16string FullPath(const std::u16string& path) {
    std::u16string joined = path;
    if (joined.empty() || joined[0] != u'/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return path;
        joined = DecodeSystemText(cwd) + u"/" + joined;
    }
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find(u'/', start);
        if (end == std::u16string::npos) end = joined.size();
        const std::u16string part = joined.substr(start, end - start);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::u16string full;
    for (const std::u16string& part : parts) full += u"/" + part;
    if (full.empty() || joined.back() == u'/') full += u"/";
    return full;
}

[[noreturn]] void RaiseCreateFailure(const std::u16string& path, int error) {
    throw EFCreateError(FullPath(path), ErrorText(error));
}

// A file descriptor, closed when it goes unless closed before.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { Close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // Hands the descriptor on: it is no longer closed here.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // False when closing reports a failure (a write that did not reach the disk).
    bool Close() {
        if (fd_ < 0) return true;
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

  private:
    int fd_;
};

void MakeBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Reads up to `size` bytes from where `fd` stands; fewer when a read stops early.
FileBytes ReadUpTo(int fd, size_t size) {
    FileBytes bytes(size);
    size_t delivered = 0;
    while (delivered < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + delivered, bytes.size() - delivered);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        delivered += static_cast<size_t>(got);
    }
    bytes.Shorten(delivered);
    return bytes;
}

// Reads from `fd` to its end, however far that is: a pipe, a device or another
// stream, whose size says nothing about what it delivers.
FileBytes ReadToTheEnd(int fd) {
    FileBytes bytes(size_t{64} << 10);
    size_t delivered = 0;
    for (;;) {
        if (delivered == bytes.size()) {
            FileBytes larger(2 * bytes.size());
            memcpy(larger.data(), bytes.data(), delivered);
            bytes = std::move(larger);
        }
        const ssize_t got = read(fd, bytes.data() + delivered, bytes.size() - delivered);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        delivered += static_cast<size_t>(got);
    }
    bytes.Shorten(delivered);
    return bytes;
}

// What the symbolic link at `link` names, as a path from where the link is.
std::string LinkTarget(const std::string& link, const std::u16string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t size = readlink(link.c_str(), target.data(), target.size());
        if (size < 0) RaiseCreateFailure(path, errno);
        if (static_cast<size_t>(size) < target.size()) {
            target.resize(static_cast<size_t>(size));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (target.front() == '/') return target;
    return link.substr(0, link.rfind('/') + 1) + target;
}

// The file that a save at `path` replaces. A symbolic link is written
// through, as opening the path for writing would: the file it names is
// replaced, or made where it does not exist yet (as a shell's ">" makes it),
// and the link stays. A link whose folder is missing fails later, at the
// creation, as any path in a missing folder does.
std::string ResolvedTarget(const std::u16string& path) {
    constexpr int kMostLinks = 40;  // as the kernel follows them
    std::string at = NativePath(path);
    for (int links = 0;; ++links) {
        struct stat info;
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        if (links == kMostLinks) RaiseCreateFailure(path, ELOOP);
        at = LinkTarget(at, path);
    }
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool WriteFromTheStart(int fd, std::string_view bytes) {
    return lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
           ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// Writes `bytes` over the file itself, which so keeps all it is: its owner,
// group and mode, and every hard link to it. Its previous bytes are read first
// and written back when the save fails.
void OverwriteInPlace(const std::u16string& path, const std::string& target,
                      std::string_view bytes) {
    OpenFile file(open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    struct stat info;
    if (!file.IsOpen() || fstat(file.fd(), &info) != 0) RaiseCreateFailure(path, errno);
    const auto size = static_cast<size_t>(info.st_size);
    const FileBytes previous = ReadUpTo(file.fd(), size);
    if (previous.size() != size) RaiseCreateFailure(path, EIO);
    if (!WriteFromTheStart(file.fd(), bytes)) {
        WriteFromTheStart(file.fd(), previous);
        throw EWriteError();
    }
    if (!file.Close()) throw EWriteError();
}

// The new file of the save under way, removed when a signal ends the program
// before the save is done (Ctrl-C, a closed terminal, kill): the handler
// removes it and lets the signal end the program as it would have.
char pendingFile[4096];
volatile sig_atomic_t filePending = 0;

void RemovePendingFileAndStop(int signalNumber) {
    if (filePending) unlink(pendingFile);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void WatchPendingFile(const std::string& name) {
    static const bool handled = [] {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now {};
            if (sigaction(signalNumber, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
            struct sigaction removing {};
            removing.sa_handler = RemovePendingFileAndStop;
            sigemptyset(&removing.sa_mask);
            sigaction(signalNumber, &removing, nullptr);
        }
        return true;
    }();
    static_cast<void>(handled);
    filePending = 0;
    if (name.size() >= sizeof pendingFile) return;
    memcpy(pendingFile, name.c_str(), name.size() + 1);
    filePending = 1;
}

void ForgetPendingFile() {
    filePending = 0;
}

}  // namespace

// The three ways of a save. A target that is not a regular file (a device, a
// FIFO with its reader) is written as a shell's redirection writes it:
// directly, never replaced. A regular file is replaced by a new file made
// beside it with its owner, group and mode; where the new file cannot be made
// or cannot get that owner and group (a folder the user may not create files
// in, a file of another user), or where the file has other hard links, it is
// written in place.
struct FileReplacement::Target {
    enum class Way { Stream, NewFile, InPlace };

    Target(const std::u16string& path, Way way, int fd, std::string target = {},
           std::string temp = {})
        : path(path), way(way), file(fd), target(std::move(target)), temp(std::move(temp)) {}

    ~Target() {
        if (way == Way::NewFile && !committed) {
            file.Close();
            unlink(temp.c_str());
            ForgetPendingFile();
        }
    }

    void Write(std::string_view bytes) {
        if (way == Way::InPlace) return kept.append(bytes.data(), bytes.size()), void();
        if (!WriteAll(file.fd(), bytes)) throw EWriteError();
    }

    void Commit() {
        switch (way) {
            case Way::Stream:
                if (!file.Close()) throw EWriteError();
                break;
            case Way::InPlace:
                OverwriteInPlace(path, target, kept);
                break;
            case Way::NewFile: {
                const bool written = fsync(file.fd()) == 0;
                if (!file.Close() || !written) throw EWriteError();
                if (rename(temp.c_str(), target.c_str()) != 0) RaiseCreateFailure(path, errno);
                ForgetPendingFile();
                break;
            }
        }
        committed = true;
    }

    // A new file beside `target` (described by `previous`, or missing when
    // that is null) with the previous file's owner, group and mode; the way
    // in place when it cannot be made so.
    static std::unique_ptr<Target> Beside(const std::u16string& path, const std::string& target,
                                          const struct stat* previous) {
        const size_t slash = target.rfind('/');
        std::string temp =
            (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
            ".wksbind-XXXXXX";
        const int fd = mkstemp(temp.data());
        if (fd < 0) {
            const int error = errno;
            if (previous != nullptr && (error == EACCES || error == EPERM)) {
                return std::make_unique<Target>(path, Way::InPlace, -1, target);
            }
            RaiseCreateFailure(path, error);
        }
        WatchPendingFile(temp);
        auto made = std::make_unique<Target>(path, Way::NewFile, fd, target, temp);
        if (previous != nullptr && fchown(fd, previous->st_uid, previous->st_gid) != 0) {
            made.reset();  // the new file goes
            return std::make_unique<Target>(path, Way::InPlace, -1, target);
        }
        // After the owner: a change of owner clears the set-user-ID and
        // set-group-ID bits.
        fchmod(fd, previous != nullptr ? previous->st_mode & 07777 : NewFileMode());
        return made;
    }

    const std::u16string path;
    const Way way;
    OpenFile file;             // the stream, or the new file
    const std::string target;  // the regular file replaced
    const std::string temp;    // the new file's name until it takes the target's place
    std::string kept;          // the bytes to write in place
    bool committed = false;
};

unsigned AnsiCodePage() {
    if (overrideCodePage != 0) return overrideCodePage;
    static const unsigned system = SystemCodePage();
    return system;
}

void OverrideAnsiCodePage(unsigned codePage) { overrideCodePage = codePage; }

bool IsSupportedCodePage(unsigned codePage) {
    if (codePage == kUtf8) return true;
    const std::string charset = CharsetOfCodePage(codePage);
    return IconvHandle("UTF-16LE", charset).valid() && IconvHandle(charset, "UTF-16LE").valid();
}

std::u16string DecodeAnsi(std::string_view bytes) {
    const unsigned codePage = AnsiCodePage();
    return codePage == kUtf8 ? Utf8ToUtf16(bytes) : CodecFor(codePage).Decode(bytes);
}

bool AnsiCodePageKeepsAscii() {
    const unsigned codePage = AnsiCodePage();
    // Only single-byte code pages: in a multi-byte one a lead byte may take
    // the CR or LF behind it as its second byte.
    return codePage == kUtf8 || CodecFor(codePage).KeepsAsciiInSingleBytes();
}

bool AnsiCodePagePairsLeadBytes() {
    const unsigned codePage = AnsiCodePage();
    return codePage == kChinese && CodecFor(codePage).PairsLeadBytes();
}

std::string EncodeAnsi(std::u16string_view text) {
    const unsigned codePage = AnsiCodePage();
    return codePage == kUtf8 ? Utf16ToUtf8(text) : CodecFor(codePage).Encode(text);
}

FileBytes ReadFileBytes(const std::u16string& path) {
    // The empty path names no file, as on Windows.
    if (path.empty()) throw EFOpenError(FullPath(path), ErrorText(ENOENT));
    if (const int error = NameError(path)) throw EFOpenError(FullPath(path), ErrorText(error));
    // Without waiting: a FIFO that no writer holds open reads as empty.
    OpenFile file(open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen()) {
        const int error = errno;
        throw EFOpenError(FullPath(path), ErrorText(error));
    }
    struct stat info {};
    fstat(file.fd(), &info);
    if (S_ISDIR(info.st_mode)) throw EFOpenError(FullPath(path), ErrorText(EISDIR));
    if (S_ISREG(info.st_mode)) return ReadUpTo(file.fd(), static_cast<size_t>(info.st_size));
    // A pipe or a device: every byte its writer sends, up to the end.
    MakeBlocking(file.fd());
    return ReadToTheEnd(file.fd());
}

namespace {

// The one window of a file mapped in the process at a time, for OnBusError.
std::atomic<bool> windowTaken{false};
std::atomic<char*> windowBegin{nullptr};
std::atomic<char*> windowEnd{nullptr};
std::atomic<bool> windowCut{false};
size_t pageSize = 4096;
struct sigaction busActionBefore;

// Touching a page of a mapped file past its end raises SIGBUS: the file
// shrank while it was read (another program cut it), or its storage failed.
// Zeros are mapped over the rest of the window instead; the reader takes the
// first of them for the end of the text, as after a read that stops early.
// Any other SIGBUS goes where it went before.
void OnBusError(int signal, siginfo_t* info, void* context) {
    char* const at = static_cast<char*>(info->si_addr);
    char* const begin = windowBegin.load();
    char* const end = windowEnd.load();
    if (info->si_code > 0 && begin != nullptr && begin <= at && at < end) {
        char* const page = begin + static_cast<size_t>(at - begin) / pageSize * pageSize;
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
        if (mmap(page, static_cast<size_t>(end - page), PROT_READ, flags, -1, 0) != MAP_FAILED) {
            windowCut.store(true);
            return;
        }
    }
    const struct sigaction& before = busActionBefore;
    if (before.sa_flags & SA_SIGINFO) return before.sa_sigaction(signal, info, context);
    if (before.sa_handler == SIG_IGN) return;
    if (before.sa_handler != SIG_DFL) return before.sa_handler(signal);
    // The default ends the program: a fault comes back on return, a signal
    // that was sent is sent again.
    sigaction(SIGBUS, &before, nullptr);
    if (info->si_code <= 0) raise(signal);
}

}  // namespace

// A regular file mapped a window at a time: the reader takes its bytes where
// the system keeps them, without the copy a read makes (about as much work as
// the whole scan). The windows stay small, so the memory does not grow with
// the file.
struct InputFile::Mapping {
    static constexpr size_t kWindow = size_t{4} << 20;

    // None when another file of the process is mapped already.
    static std::unique_ptr<Mapping> Of(int fd) {
        if (windowTaken.exchange(true)) return nullptr;
        return std::unique_ptr<Mapping>(new Mapping(fd));
    }

    ~Mapping() {
        Unmap();
        sigaction(SIGBUS, &busActionBefore, nullptr);
        windowTaken.store(false);
    }

    // The next piece of at most `most` bytes, of the `left` the file still
    // has; empty at the end, once the file has shrunk, or when the next
    // window cannot be mapped (the file then stands where that window begins).
    std::string_view Next(size_t most, unsigned long long left) {
        if (windowCut.load() || left == 0) return {};
        if (given_ == size_) {
            Unmap();
            if (!Map(static_cast<size_t>(std::min<unsigned long long>(left, kWindow)))) {
                lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
                return {};
            }
        }
        const size_t size = std::min(most, size_ - given_);
        const std::string_view piece(data_ + given_, size);
        given_ += size;
        offset_ += size;
        return piece;
    }

    bool Cut() const { return windowCut.load(); }

  private:
    explicit Mapping(int fd) : fd_(fd) {
        pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        windowCut.store(false);
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &busActionBefore);
    }

    bool Map(size_t size) {
        void* const data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_,
                                static_cast<off_t>(offset_));
        if (data == MAP_FAILED) return false;
        data_ = static_cast<char*>(data);
        size_ = size;
        given_ = 0;
        windowEnd.store(data_ + size_);
        windowBegin.store(data_);
        return true;
    }

    void Unmap() {
        if (data_ == nullptr) return;
        windowBegin.store(nullptr);
        munmap(data_, size_);
        data_ = nullptr;
        size_ = given_ = 0;
    }

    int fd_;
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t given_ = 0;
    unsigned long long offset_ = 0;  // of the next byte to give
};

InputFile::InputFile(const std::u16string& path) {
    // The empty path names no file, as on Windows.
    if (path.empty()) throw EFOpenError(FullPath(path), ErrorText(ENOENT));
    if (const int error = NameError(path)) throw EFOpenError(FullPath(path), ErrorText(error));
    // Without waiting: a FIFO that no writer holds open reads as empty.
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        throw EFOpenError(FullPath(path), ErrorText(error));
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        throw EFOpenError(FullPath(path), ErrorText(EISDIR));
    }
    handle_ = fd;
    regular_ = regularFile_ = S_ISREG(info.st_mode);
    if (regular_) {
        left_ = static_cast<unsigned long long>(info.st_size);
        if (left_ > 0) mapping_ = Mapping::Of(fd);
    } else {
        MakeBlocking(fd);  // a pipe or a device: every byte its writer sends, up to the end
    }
}

InputFile::InputFile(StandardInput) : handle_(STDIN_FILENO), owned_(false) {
    struct stat info;
    if (fstat(STDIN_FILENO, &info) != 0) throw EFOpenError(u"-", ErrorText(errno));
    if (S_ISDIR(info.st_mode)) throw EFOpenError(u"-", ErrorText(EISDIR));
    regularFile_ = S_ISREG(info.st_mode);
}

InputFile::~InputFile() {
    if (owned_) close(static_cast<int>(handle_));
}

std::string_view InputFile::Next(size_t most) {
    if (!mapping_) return Read(most);
    const std::string_view piece = mapping_->Next(most, left_);
    if (piece.empty()) {
        // The end, a file that shrank, or a window that could not be mapped
        // (the rest is read from where it stands).
        const bool cut = mapping_->Cut();
        mapping_.reset();
        if (cut) left_ = 0;
        return left_ > 0 ? Read(most) : std::string_view();
    }
    left_ -= piece.size();
    return piece;
}

std::string_view InputFile::Read(size_t most) {
    if (regular_) most = static_cast<size_t>(std::min<unsigned long long>(most, left_));
    if (ended_ || most == 0) return {};
    char* const buffer = Buffer(most);
    for (;;) {
        const ssize_t got = read(static_cast<int>(handle_), buffer, most);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended_ = true;
            left_ = 0;
            return {};
        }
        if (regular_) left_ -= static_cast<unsigned long long>(got);
        return {buffer, static_cast<size_t>(got)};
    }
}

FileReplacement::FileReplacement(const std::u16string& path) {
    if (path.empty()) RaiseCreateFailure(path, ENOENT);
    if (const int error = NameError(path)) RaiseCreateFailure(path, error);
    // Opening for writing creates and cuts nothing; it tells what the target
    // is, and refuses at once a folder, a file that may not be written, and a
    // FIFO without a reader (instead of waiting for one).
    OpenFile existing(open(NativePath(path).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!existing.IsOpen() && errno != ENOENT) RaiseCreateFailure(path, errno);
    struct stat info {};
    const bool exists = existing.IsOpen();
    if (exists) {
        if (fstat(existing.fd(), &info) != 0) RaiseCreateFailure(path, errno);
        if (!S_ISREG(info.st_mode)) {
            MakeBlocking(existing.fd());
            target_ = std::make_unique<Target>(path, Target::Way::Stream, existing.Release());
            return;
        }
        existing.Close();
    }
    const std::string target = ResolvedTarget(path);
    // A file with other hard links is written in place: every name of it
    // shows the new bytes, as after any other write to it.
    if (exists && info.st_nlink > 1) {
        target_ = std::make_unique<Target>(path, Target::Way::InPlace, -1, target);
        return;
    }
    target_ = Target::Beside(path, target, exists ? &info : nullptr);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::Write(std::string_view bytes) {
    target_->Write(bytes);
}

void FileReplacement::Commit() {
    target_->Commit();
}

}  // namespace wksbind::platform
