// A stable sort of binding numbers by a 64-bit key, in linear time: the
// orders and the conflict search of BindingTable's bindings. Private to logic/.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "logic/LargeArray.h"

namespace wksbind {

// Sorts `order` (numbers below `count`) by keyOf(number), equal keys keeping
// their order: least significant digit first, 11 bits a digit, skipping the
// digits that all the keys share (mostly the high ones), and every digit when
// the keys come in order already (as a file's addresses often do).
template <class KeyOf>
void RadixSort(LargeArray<std::uint32_t>& order, size_t count, const KeyOf& keyOf) {
    constexpr int kBits = 11, kDigits = (64 + kBits - 1) / kBits;
    constexpr std::uint64_t kMask = (1u << kBits) - 1;
    if (order.size() < 2) return;
    LargeArray<std::uint64_t> keys(count);  // by number
    bool inOrder = true;
    std::uint64_t previous = 0;
    for (std::uint32_t number : order) {
        const std::uint64_t key = keys[number] = keyOf(number);
        inOrder = inOrder && key >= previous;
        previous = key;
    }
    if (inOrder) return;
    std::vector<std::array<std::uint32_t, 1u << kBits>> counts(kDigits);
    for (std::uint32_t number : order) {
        for (int d = 0; d < kDigits; ++d) ++counts[d][keys[number] >> (d * kBits) & kMask];
    }
    LargeArray<std::uint32_t> sorted(order.size());
    for (int d = 0; d < kDigits; ++d) {
        std::array<std::uint32_t, 1u << kBits>& start = counts[d];
        const std::uint64_t anyDigit = keys[order[0]] >> (d * kBits) & kMask;
        if (start[anyDigit] == order.size()) continue;  // one digit for all
        std::uint32_t sum = 0;
        for (std::uint32_t& slot : start) {
            const std::uint32_t here = slot;
            slot = sum;
            sum += here;
        }
        for (std::uint32_t number : order) {
            sorted[start[keys[number] >> (d * kBits) & kMask]++] = number;
        }
        order.swap(sorted);
    }
}

}  // namespace wksbind
