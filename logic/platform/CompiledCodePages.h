// The code pages 1252 and 936 as tables built into the program: iconv's
// CP1252 and GBK, written out when the program is built
// (cmake/codepage-tables.py). Every POSIX build converts them from these
// tables, so a static build needs no iconv module at run time (OpenWrt has
// none) and converts them exactly as the Debian build does.
#pragma once

#include <string>

namespace wksbind::platform {

class CompiledCodePage {
  public:
    struct EncodedUnit {
        char16_t unit;
        unsigned short bytes;  // one byte below 0x100, else lead << 8 | trail
    };

    CompiledCodePage(const char16_t* bytes, const char16_t* pairs, const EncodedUnit* encoded,
                     size_t encodedCount)
        : bytes_(bytes), pairs_(pairs), encoded_(encoded), encodedCount_(encodedCount) {}

    // What a byte alone decodes to; U+FFFD where iconv refuses it.
    char16_t Byte(unsigned byte) const { return bytes_[byte]; }

    // True for 936, whose lead bytes (81 to FE) begin pairs.
    bool HasPairs() const { return pairs_ != nullptr; }

    // What a lead byte (81 to FE) and a trail byte (40 to FE) decode to; 0
    // where the pair is unassigned.
    char16_t Pair(unsigned lead, unsigned trail) const {
        return pairs_[(lead - 0x81) * 191 + (trail - 0x40)];
    }

    // The bytes of a code unit above 7F; empty when iconv cannot encode it.
    std::string Encode(char16_t unit) const;

  private:
    const char16_t* bytes_;
    const char16_t* pairs_;
    const EncodedUnit* encoded_;
    size_t encodedCount_;
};

// The table of `codePage` (1252 or 936), or nullptr.
const CompiledCodePage* CompiledCodePageOf(unsigned codePage);

}  // namespace wksbind::platform
