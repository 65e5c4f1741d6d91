// A stable sort of binding numbers by a 64-bit key, in linear time: the
// orders of BindingTable's bindings. Private to logic/.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "logic/LargeArray.h"

namespace wksbind {
namespace radix_detail {

// A number with its key, for keys too wide to share 64 bits with the number.
struct KeyedNumber {
    std::uint64_t key;
    std::uint32_t number;
};

// Sorts `records` stably by digitOf(record, d) for the digits d of
// `digitBits` bits, the least significant (d = 0) first, into `spare` and
// back: each record is read and written once a digit, in runs, never looked
// up by its number (which at a million bindings misses the cache on every
// look).
template <class Record, class DigitOf>
void SortByDigits(LargeArray<Record>& records, int digits, int digitBits, const DigitOf& digitOf) {
    const std::uint32_t buckets = 1u << digitBits;
    std::vector<std::uint32_t> counts(size_t(digits) * buckets);
    for (const Record& record : records) {
        for (int d = 0; d < digits; ++d) ++counts[d * buckets + digitOf(record, d)];
    }
    LargeArray<Record> spare(records.size());
    for (int d = 0; d < digits; ++d) {
        std::uint32_t* start = &counts[d * buckets];
        if (start[digitOf(records[0], d)] == records.size()) continue;  // one value: no move
        std::uint32_t sum = 0;
        for (std::uint32_t b = 0; b < buckets; ++b) sum += std::exchange(start[b], sum);
        for (const Record& record : records) spare[start[digitOf(record, d)]++] = record;
        records.swap(spare);
    }
}

// The place of the lowest set bit of `bits` (not 0), and the number of bits
// up to its highest.
inline int LowestBit(std::uint64_t bits) {
    int low = 0;
    while (!(bits >> low & 1)) ++low;
    return low;
}
inline int BitWidth(std::uint64_t bits) {
    int width = 0;
    while (width < 64 && bits >> width) ++width;
    return width;
}

}  // namespace radix_detail

// True when the keys of `order` never fall; `equalKeys` tells whether two
// neighbours share one.
template <class KeyOf>
bool InKeyOrder(const LargeArray<std::uint32_t>& order, const KeyOf& keyOf, bool& equalKeys) {
    std::uint64_t previous = 0;
    equalKeys = false;
    for (size_t k = 0; k < order.size(); ++k) {
        const std::uint64_t key = keyOf(order[k]);
        if (key < previous) return false;
        equalKeys |= k != 0 && key == previous;
        previous = key;
    }
    return true;
}

namespace radix_detail {

// The bits in which keys differ: `span` of them from bit `low` up.
struct Span {
    int low, span;
    std::uint64_t Of(std::uint64_t key) const {
        return key >> low & (span == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << span) - 1);
    }
    int Digits() const { return (span + 10) / 11; }  // of 11 bits at most
    int DigitBits() const { return (span + Digits() - 1) / Digits(); }
};

// RadixSort with each key's bits above its number in one word.
template <class KeyOf>
bool SortInWords(LargeArray<std::uint32_t>& order, const KeyOf& keyOf, const Span& bits,
                 int numberBits) {
    const int digitBits = bits.DigitBits();
    const std::uint64_t digitMask = (std::uint64_t{1} << digitBits) - 1;
    LargeArray<std::uint64_t> records(order.size());
    for (size_t k = 0; k < order.size(); ++k)
        records[k] = bits.Of(keyOf(order[k])) << numberBits | order[k];
    SortByDigits(records, bits.Digits(), digitBits, [&](std::uint64_t record, int d) {
        return static_cast<std::uint32_t>(record >> (numberBits + d * digitBits) & digitMask);
    });
    const std::uint64_t numberMask = (std::uint64_t{1} << numberBits) - 1;
    bool equalKeys = false;
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = static_cast<std::uint32_t>(records[k] & numberMask);
        equalKeys |= k != 0 && (records[k] ^ records[k - 1]) >> numberBits == 0;
    }
    return equalKeys;
}

// RadixSort with keys too wide to share a word with the number.
template <class KeyOf>
bool SortWithKeysApart(LargeArray<std::uint32_t>& order, const KeyOf& keyOf, const Span& bits) {
    const int digitBits = bits.DigitBits();
    const std::uint64_t digitMask = (std::uint64_t{1} << digitBits) - 1;
    LargeArray<KeyedNumber> records(order.size());
    for (size_t k = 0; k < order.size(); ++k) records[k] = {bits.Of(keyOf(order[k])), order[k]};
    SortByDigits(records, bits.Digits(), digitBits, [&](const KeyedNumber& record, int d) {
        return static_cast<std::uint32_t>(record.key >> (d * digitBits) & digitMask);
    });
    bool equalKeys = false;
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = records[k].number;
        equalKeys |= k != 0 && records[k].key == records[k - 1].key;
    }
    return equalKeys;
}

}  // namespace radix_detail

// Sorts `order` (numbers below `count`) by keyOf(number), equal keys keeping
// their order, and tells whether two numbers have equal keys. Only the bits
// in which the keys differ are sorted on, least significant digit first,
// with the keys carried along with their numbers (in one 64-bit word when
// both fit); nothing moves when the keys come in order already (as a file's
// addresses often do).
template <class KeyOf>
bool RadixSort(LargeArray<std::uint32_t>& order, size_t count, const KeyOf& keyOf) {
    bool equalKeys = false;
    if (order.size() < 2 || InKeyOrder(order, keyOf, equalKeys)) return equalKeys;
    const std::uint64_t firstKey = keyOf(order[0]);
    std::uint64_t varying = 0;
    for (std::uint32_t number : order) varying |= keyOf(number) ^ firstKey;
    const int low = radix_detail::LowestBit(varying);
    const radix_detail::Span bits{low, radix_detail::BitWidth(varying) - low};
    const int numberBits = radix_detail::BitWidth((count - 1) | 1);
    if (bits.span + numberBits <= 64)
        return radix_detail::SortInWords(order, keyOf, bits, numberBits);
    return radix_detail::SortWithKeysApart(order, keyOf, bits);
}

}  // namespace wksbind
