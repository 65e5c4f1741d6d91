// The groups of binding numbers with equal 64-bit keys, for the conflict
// search of BindingTable's bindings: found by hashing, in parts small enough
// to stay in the processor's cache, so that the cost per binding stays the
// same at any number of bindings and in any order. Private to logic/.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "logic/LargeArray.h"

namespace wksbind {
namespace equal_keys_detail {

// Every bit of `key` spread over the whole number (the finaliser of
// MurmurHash3): keys that differ only in a few bits land far apart.
inline std::uint64_t Mixed(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDu;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53u;
    return key ^ key >> 33;
}

// A number with its key, 12 bytes.
struct KeyedNumber {
    std::uint32_t number, keyLow, keyHigh;
    std::uint64_t Key() const { return std::uint64_t{keyHigh} << 32 | keyLow; }
};

// The groups of equal keys among `part` (a run of the records): a small
// table that the part's first records of each key go into, and each later
// record of that key linked behind the last one met.
class PartGroups {
  public:
    template <class Visit>
    void ForEach(const KeyedNumber* part, size_t size, const Visit& visit) {
        size_t slots = 16;
        while (slots < 2 * size) slots *= 2;
        slots_.assign(slots, kNone);
        next_.assign(size, kNone);
        last_.resize(size);
        repeated_.clear();
        for (std::uint32_t k = 0; k < size; ++k) {
            const std::uint64_t key = part[k].Key();
            size_t slot = Mixed(key) & (slots - 1);
            while (slots_[slot] != kNone && part[slots_[slot]].Key() != key)
                slot = (slot + 1) & (slots - 1);
            if (slots_[slot] == kNone) {
                slots_[slot] = last_[k] = k;
            } else {
                const std::uint32_t first = slots_[slot];
                if (last_[first] == first) repeated_.push_back(first);
                next_[last_[first]] = k;
                last_[first] = k;
            }
        }
        for (std::uint32_t first : repeated_) {
            group_.clear();
            for (std::uint32_t k = first; k != kNone; k = next_[k])
                group_.push_back(part[k].number);
            visit(group_.cbegin(), group_.cend());
        }
    }

  private:
    static constexpr std::uint32_t kNone = UINT32_MAX;

    std::vector<std::uint32_t> slots_, next_, last_;
    std::vector<std::uint32_t> repeated_;  // the first record of each key met again
    std::vector<std::uint32_t> group_;
};

}  // namespace equal_keys_detail

// Calls visit(first, end) for each run of two or more numbers with equal
// keys in `order`, whose keys must not fall: false, at the first key that
// falls, when they do.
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

// Calls visit(first, end) for each group of two or more numbers of `numbers`
// with equal keyOf(number): first..end the group's numbers in the order of
// `numbers`. The groups come in no particular order.
template <class KeyOf, class Visit>
void ForEachGroupOfEqualKeys(const LargeArray<std::uint32_t>& numbers, const KeyOf& keyOf,
                             const Visit& visit) {
    // Numbers that come in order of their keys: one pass.
    std::vector<std::pair<size_t, size_t>> runs;
    const auto note = [&](auto first, auto end) {
        runs.emplace_back(first - numbers.begin(), end - numbers.begin());
    };
    if (ForEachRunOfEqualKeys(numbers, keyOf, note)) {
        for (const auto& [first, end] : runs) visit(numbers.begin() + first, numbers.begin() + end);
        return;
    }
    // Otherwise by the parts of their keys' hashes: the records go out to
    // few enough parts that each part's next place stays in the first-level
    // cache, and each part (with its table) fits the second-level cache.
    using equal_keys_detail::KeyedNumber;
    using equal_keys_detail::Mixed;
    constexpr size_t kPartSize = 4096;  // records of a part, about: 48 KiB
    constexpr int kMostPartBits = 8;
    int partBits = 0;
    while (partBits < kMostPartBits && numbers.size() >> partBits > kPartSize) ++partBits;
    const auto partOf = [&](std::uint64_t key) {
        return partBits == 0 ? size_t{0} : static_cast<size_t>(Mixed(key) >> (64 - partBits));
    };
    // The records by part, each part in the order of `numbers`.
    std::vector<std::uint32_t> start((size_t{1} << partBits) + 1);
    for (std::uint32_t number : numbers) ++start[partOf(keyOf(number)) + 1];
    for (size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
    LargeArray<KeyedNumber> records(numbers.size());
    std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
    for (std::uint32_t number : numbers) {
        const std::uint64_t key = keyOf(number);
        records[at[partOf(key)]++] = {number, static_cast<std::uint32_t>(key),
                                      static_cast<std::uint32_t>(key >> 32)};
    }
    equal_keys_detail::PartGroups groups;
    for (size_t p = 0; p + 1 < start.size(); ++p)
        groups.ForEach(records.data() + start[p], start[p + 1] - start[p], visit);
}

}  // namespace wksbind
