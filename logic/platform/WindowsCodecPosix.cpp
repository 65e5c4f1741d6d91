// POSIX hosts: a codec that converts code pages as Windows does. 1252 and 936
// come from the tables built into the program (CompiledCodePages.h), the
// others from iconv. iconv's tables differ from Windows' in a few places
// (936's unassigned pairs and its FF, 1252's unassigned bytes); the codec
// fills them in, and decodes single-byte code pages and 936 through tables
// of its own.
#include "logic/platform/WindowsCodecPosix.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "logic/Utf.h"
#include "logic/platform/CompiledCodePages.h"
#include "logic/platform/IconvPosix.h"

namespace wksbind::platform {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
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
// tables give are encoded from the tables. A code page that neither the
// built-in tables nor iconv have is read as 1252 (IsSupportedCodePage tells
// it beforehand).
class Codec {
  public:
    explicit Codec(unsigned codePage)
        : compiled_(CompiledCodePageOf(codePage)), charset_(CharsetOfCodePage(codePage)) {
        if (compiled_ == nullptr && !IconvHandle("UTF-16LE", charset_).valid()) {
            compiled_ = CompiledCodePageOf(1252);
            charset_ = "CP1252";
        }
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
            if (compiled_ != nullptr) {
                BuildPairTableOnce();  // for the pairs the table cannot encode
                EncodeWithTable(text.substr(0, piece), out);
            } else {
                if (!cd) cd = std::make_unique<IconvHandle>(charset_, "UTF-16LE");
                EncodeWithIconv(*cd, text.substr(0, piece), out);
            }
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
        if (compiled_ != nullptr) {
            for (unsigned b = 0; b < 256; ++b) table_[b] = compiled_->Byte(b);
            singleByte_ = !compiled_->HasPairs();
        } else {
            BuildTableWithIconv();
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

    void BuildTableWithIconv() {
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

    // Each code unit as the built-in table encodes it, else as the fill-ins
    // do, else as "?" (also each half of a surrogate pair).
    void EncodeWithTable(std::u16string_view text, std::string& out) const {
        for (char16_t c : text) {
            std::string bytes = compiled_->Encode(c);
            if (bytes.empty()) bytes = TableBytes(c);
            out += bytes.empty() ? std::string("?") : bytes;
        }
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
    // that GBK assigns, or a private use character, given in byte order.
    void BuildPairTable() const {
        pairs_.assign(0x10000, u'\0');
        unsigned nextOther = 0xE766;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                if (!IsTrailByte(trail)) continue;
                char16_t c = compiled_->Pair(lead, trail);
                if (c == 0) {  // a pair that GBK leaves unassigned
                    c = PrivateUseOfUnassignedPair(lead, trail, nextOther);
                    tableBytes_[c] = {static_cast<char>(lead), static_cast<char>(trail)};
                }
                pairs_[lead << 8 | trail] = c;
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

    const CompiledCodePage* compiled_;  // 1252 and 936; nullptr for iconv's code pages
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

}  // namespace

std::u16string DecodeInCodePage(unsigned codePage, std::string_view bytes) {
    return CodecFor(codePage).Decode(bytes);
}

std::string EncodeInCodePage(unsigned codePage, std::u16string_view text) {
    return CodecFor(codePage).Encode(text);
}

bool KeepsAsciiInSingleBytes(unsigned codePage) {
    return CodecFor(codePage).KeepsAsciiInSingleBytes();
}

bool PairsLeadBytes(unsigned codePage) {
    return CodecFor(codePage).PairsLeadBytes();
}

}  // namespace wksbind::platform
