// The code pages 1252 and 936 from the tables made at build time.
#include "logic/platform/CompiledCodePages.h"

#include <algorithm>
#include <iterator>

namespace wksbind::platform {
namespace {

using EncodedUnit = CompiledCodePage::EncodedUnit;

#include "CodePageTables.inc"

}  // namespace

// Binary search by code unit, so the encode tables must stay sorted by ascending `unit`; the
// search stops at the first entry not below `unit`, which may be a different one.
std::string CompiledCodePage::Encode(char16_t unit) const {
    const EncodedUnit* end = encoded_ + encodedCount_;
    const EncodedUnit* found = std::lower_bound(
        encoded_, end, unit, [](const EncodedUnit& entry, char16_t c) { return entry.unit < c; });
    if (found == end || found->unit != unit) return {};
    if (found->bytes < 0x100) return std::string(1, static_cast<char>(found->bytes));
    // Lead byte first: an entry of 0x8140 gives the bytes 81 40.
    return {static_cast<char>(found->bytes >> 8), static_cast<char>(found->bytes & 0xFF)};
}

const CompiledCodePage* CompiledCodePageOf(unsigned codePage) {
    // Without a pair table HasPairs is false, and Pair must not be called, as it would index a
    // null pointer.
    static const CompiledCodePage western(kDecode1252, nullptr, kEncode1252,
                                          std::size(kEncode1252));
    static const CompiledCodePage chinese(kDecode936, kDecode936Pairs, kEncode936,
                                          std::size(kEncode936));
    if (codePage == 1252) return &western;
    if (codePage == 936) return &chinese;
    return nullptr;
}

}  // namespace wksbind::platform
