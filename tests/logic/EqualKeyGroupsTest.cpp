// The groups of equal keys behind the conflict search, against a map of the
// keys: few numbers and many (hashed in several parts), in order and not,
// and keys that all fall in one part.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "logic/EqualKeyGroups.h"

namespace wksbind {
namespace {

using Groups = std::vector<std::vector<std::uint32_t>>;

Groups Found(const LargeArray<std::uint32_t>& numbers, const std::vector<std::uint64_t>& keys) {
    Groups groups;
    ForEachGroupOfEqualKeys(
        numbers, [&](std::uint32_t i) { return keys[i]; },
        [&](auto first, auto end) { groups.emplace_back(first, end); });
    std::sort(groups.begin(), groups.end());
    return groups;
}

Groups Plain(const LargeArray<std::uint32_t>& numbers, const std::vector<std::uint64_t>& keys) {
    std::map<std::uint64_t, std::vector<std::uint32_t>> byKey;
    for (std::uint32_t i : numbers) byKey[keys[i]].push_back(i);
    Groups groups;
    for (const auto& [key, group] : byKey) {
        if (group.size() > 1) groups.push_back(group);
    }
    std::sort(groups.begin(), groups.end());
    return groups;
}

TEST(ForEachGroupOfEqualKeys, FindsTheGroupsAMapFinds) {
    const struct {
        const char* what;
        size_t count;
        bool inOrder;
        std::uint64_t keyCount;  // how many different keys (0: mostly all different)
    } cases[] = {
        {"none", 0, false, 0},
        {"few, shuffled", 50, false, 20},
        {"many, in order", 30000, true, 0},
        {"many, shuffled, a few repeated", 30000, false, 0},
        {"many, shuffled, most repeated", 30000, false, 3000},
        {"many, every key the same", 30000, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937_64 random(11);
        std::vector<std::uint64_t> keys(c.count);
        for (std::uint64_t& key : keys) key = c.keyCount ? random() % c.keyCount : random();
        for (size_t i = 0; i + 1 < c.count && c.keyCount == 0; i += 97)
            keys[random() % c.count] = keys[i];
        if (c.inOrder) std::sort(keys.begin(), keys.end());
        // Numbers in ascending order, as the callers give them, some left out.
        LargeArray<std::uint32_t> numbers;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            if (i % 5 != 3) numbers.push_back(i);
        }
        EXPECT_EQ(Found(numbers, keys), Plain(numbers, keys));
    }
}

}  // namespace
}  // namespace wksbind
