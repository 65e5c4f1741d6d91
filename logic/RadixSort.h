// A stable sort of binding numbers by a 64-bit key, in linear time, and the
// groups of equal keys: the orders and the conflict search of BindingTable's
// bindings. Private to logic/.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "logic/LargeArray.h"

namespace wksbind {

// True when the keys of `order` never fall.
template <class KeyOf>
bool InKeyOrder(const LargeArray<std::uint32_t>& order, const KeyOf& keyOf) {
    std::uint64_t previous = 0;
    for (std::uint32_t number : order) {
        const std::uint64_t key = keyOf(number);
        if (key < previous) return false;
        previous = key;
    }
    return true;
}

// Sorts `order` (numbers below `count`) by keyOf(number), equal keys keeping
// their order: least significant digit first, 11 bits a digit, skipping the
// digits that all the keys share (mostly the high ones), and every digit when
// the keys come in order already (as a file's addresses often do).
template <class KeyOf>
void RadixSort(LargeArray<std::uint32_t>& order, size_t count, const KeyOf& keyOf) {
    constexpr int kBits = 11, kDigits = (64 + kBits - 1) / kBits;
    constexpr std::uint64_t kMask = (1u << kBits) - 1;
    if (InKeyOrder(order, keyOf)) return;
    LargeArray<std::uint64_t> keys(count);  // by number
    const std::uint64_t firstKey = keys[order[0]] = keyOf(order[0]);
    std::uint64_t varying = 0;  // the bits in which some keys differ
    for (std::uint32_t number : order) varying |= (keys[number] = keyOf(number)) ^ firstKey;
    std::vector<int> digits;  // those in which some keys differ
    for (int d = 0; d < kDigits; ++d) {
        if (varying >> (d * kBits) & kMask) digits.push_back(d);
    }
    std::vector<std::array<std::uint32_t, 1u << kBits>> counts(digits.size());
    for (std::uint32_t number : order) {
        for (size_t k = 0; k < digits.size(); ++k) {
            ++counts[k][keys[number] >> (digits[k] * kBits) & kMask];
        }
    }
    LargeArray<std::uint32_t> sorted(order.size());
    for (size_t k = 0; k < digits.size(); ++k) {
        std::array<std::uint32_t, 1u << kBits>& start = counts[k];
        std::uint32_t sum = 0;
        for (std::uint32_t& slot : start) sum += std::exchange(slot, sum);
        const int shift = digits[k] * kBits;
        for (std::uint32_t number : order) sorted[start[keys[number] >> shift & kMask]++] = number;
        order.swap(sorted);
    }
}

// Calls visit(first, end) for each run of two or more numbers with equal keys
// in `order`, whose keys must not fall: false, at the first key that falls,
// when they do.
template <class KeyOf, class Visit>
bool ForEachRunOfEqualKeys(const LargeArray<std::uint32_t>& order, const KeyOf& keyOf,
                           const Visit& visit) {
    if (order.empty()) return true;
    auto start = order.begin();
    std::uint64_t startKey = keyOf(*start);
    for (auto at = start + 1;; ++at) {
        const bool end = at == order.end();
        const std::uint64_t key = end ? 0 : keyOf(*at);
        if (!end && key == startKey) continue;
        if (!end && key < startKey) return false;
        if (at - start > 1) visit(start, at);
        if (end) return true;
        start = at;
        startKey = key;
    }
}

// The same for the numbers of `order` sorted by key, in any order.
template <class KeyOf, class Visit>
void ForEachGroupOfEqualKeys(const LargeArray<std::uint32_t>& order, size_t count,
                             const KeyOf& keyOf, const Visit& visit) {
    // Mostly the numbers come in order of their keys already: one pass.
    std::vector<std::pair<size_t, size_t>> runs;
    const auto note = [&](auto first, auto end) {
        runs.emplace_back(first - order.begin(), end - order.begin());
    };
    if (ForEachRunOfEqualKeys(order, keyOf, note)) {
        for (const auto& [first, end] : runs) visit(order.begin() + first, order.begin() + end);
        return;
    }
    LargeArray<std::uint32_t> sorted = order;
    RadixSort(sorted, count, keyOf);
    ForEachRunOfEqualKeys(sorted, keyOf, visit);
}

}  // namespace wksbind
