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

// A number with the low half of its key's hash (the high bits choose its
// part): equal keys have equal halves, and unequal ones seldom do.
struct HashedNumber {
    std::uint32_t number, hash;
};

// The records of the numbers by part, each part's records in the order of
// the numbers: part p is records[start[p]] up to records[end[p]].
struct Parts {
    int bits = 0;
    LargeArray<HashedNumber> records;
    std::vector<std::uint32_t> start, end;

    size_t PartOf(std::uint64_t hash) const {
        return bits == 0 ? 0 : static_cast<size_t>(hash >> (64 - bits));
    }
};

// Places the records in one pass, each part given room for a quarter more
// than its share: false when one part takes more (many equal keys).
template <class KeyOf>
bool PlaceInRoomyParts(const LargeArray<std::uint32_t>& numbers, const KeyOf& keyOf, Parts& parts) {
    const size_t count = size_t{1} << parts.bits, share = numbers.size() >> parts.bits;
    const size_t room = share + share / 4 + 64;
    if (count * room > UINT32_MAX) return false;  // beyond 3 billion bindings
    parts.records.resize(count * room);
    parts.start.resize(count);
    for (size_t p = 0; p < count; ++p) parts.start[p] = static_cast<std::uint32_t>(p * room);
    parts.end = parts.start;
    for (std::uint32_t number : numbers) {
        const std::uint64_t hash = Mixed(keyOf(number));
        std::uint32_t& end = parts.end[parts.PartOf(hash)];
        if (end - parts.start[parts.PartOf(hash)] == room) return false;
        parts.records[end++] = {number, static_cast<std::uint32_t>(hash)};
    }
    return true;
}

// Places the records after counting each part's.
template <class KeyOf>
void PlaceInCountedParts(const LargeArray<std::uint32_t>& numbers, const KeyOf& keyOf,
                         Parts& parts) {
    const size_t count = size_t{1} << parts.bits;
    parts.start.assign(count + 1, 0);
    for (std::uint32_t number : numbers) ++parts.start[parts.PartOf(Mixed(keyOf(number))) + 1];
    for (size_t p = 1; p <= count; ++p) parts.start[p] += parts.start[p - 1];
    parts.start.pop_back();
    parts.end = parts.start;
    parts.records.resize(numbers.size());
    for (std::uint32_t number : numbers) {
        const std::uint64_t hash = Mixed(keyOf(number));
        parts.records[parts.end[parts.PartOf(hash)]++] = {number, static_cast<std::uint32_t>(hash)};
    }
}

// The groups of equal keys among a part's records: a small table that the
// first record of each key goes into, and each later record of that key
// linked behind the last one met.
class PartGroups {
  public:
    template <class KeyOf, class Visit>
    void ForEach(const HashedNumber* part, size_t size, const KeyOf& keyOf, const Visit& visit) {
        size_t slots = 16;
        while (slots < 2 * size) slots *= 2;
        slots_.assign(slots, kNone);
        next_.assign(size, kNone);
        last_.resize(size);
        repeated_.clear();
        const auto sameKey = [&](std::uint32_t a, std::uint32_t b) {
            return part[a].hash == part[b].hash && keyOf(part[a].number) == keyOf(part[b].number);
        };
        for (std::uint32_t k = 0; k < size; ++k) {
            size_t slot = part[k].hash & (slots - 1);
            while (slots_[slot] != kNone && !sameKey(slots_[slot], k))
                slot = (slot + 1) & (slots - 1);
            if (slots_[slot] == kNone) {
                slots_[slot] = last_[k] = k;
                continue;
            }
            const std::uint32_t first = slots_[slot];
            if (last_[first] == first) repeated_.push_back(first);
            next_[last_[first]] = k;
            last_[first] = k;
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
    constexpr size_t kPartSize = 4096;  // records of a part, about: 32 KiB
    constexpr int kMostPartBits = 8;
    equal_keys_detail::Parts parts;
    while (parts.bits < kMostPartBits && numbers.size() >> parts.bits > kPartSize) ++parts.bits;
    if (!PlaceInRoomyParts(numbers, keyOf, parts)) PlaceInCountedParts(numbers, keyOf, parts);
    equal_keys_detail::PartGroups groups;
    for (size_t p = 0; p < parts.start.size(); ++p) {
        groups.ForEach(parts.records.data() + parts.start[p], parts.end[p] - parts.start[p], keyOf,
                       visit);
    }
}

}  // namespace wksbind
