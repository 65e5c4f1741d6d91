// The radix sort behind the orders of held bindings, against a plain stable
// sort: keys narrow enough to share a word with the number, and keys too
// wide for that.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "logic/RadixSort.h"

namespace wksbind {
namespace {

TEST(RadixSort, IsTheStableSortByTheKey) {
    const struct {
        const char* what;
        std::uint64_t keyBits;   // the bits the keys may differ in
        std::uint64_t keyCount;  // how many different keys (0: any)
    } cases[] = {
        {"one word: narrow keys, many equal", 0x3FF, 40},
        {"one word: high bits only", 0xFFF0000000000000u, 0},
        {"one word: 44 bits", 0xFFFFFFFFFFFu, 0},
        {"key and number apart: 64 bits", ~std::uint64_t{0}, 0},
        {"key and number apart: many equal", 0xFFFF00000000FFFFu, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937_64 random(7);
        const size_t count = 20000;
        std::vector<std::uint64_t> pool(c.keyCount);
        for (std::uint64_t& key : pool) key = random() & c.keyBits;
        std::vector<std::uint64_t> keys(count);  // by number
        for (std::uint64_t& key : keys)
            key = c.keyCount ? pool[random() % c.keyCount] : random() & c.keyBits;
        // Every other number, shuffled: the sort keeps the order it is given.
        LargeArray<std::uint32_t> order;
        for (std::uint32_t i = 0; i < count; i += 2) order.push_back(i);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<std::uint32_t> plain(order.begin(), order.end());
        std::stable_sort(plain.begin(), plain.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        const bool equal = RadixSort(order, count, [&](std::uint32_t i) { return keys[i]; });
        EXPECT_EQ(std::vector<std::uint32_t>(order.begin(), order.end()), plain);
        const bool plainEqual =
            std::adjacent_find(plain.begin(), plain.end(), [&](std::uint32_t a, std::uint32_t b) {
                return keys[a] == keys[b];
            }) != plain.end();
        EXPECT_EQ(equal, plainEqual);
    }
}

TEST(RadixSort, TellsOfEqualKeysInKeysAlreadyInOrder) {
    LargeArray<std::uint32_t> order;
    for (std::uint32_t i = 0; i < 5; ++i) order.push_back(i);
    const std::uint64_t distinct[] = {1, 2, 3, 4, 5}, twice[] = {1, 2, 2, 4, 5};
    EXPECT_FALSE(RadixSort(order, 5, [&](std::uint32_t i) { return distinct[i]; }));
    EXPECT_TRUE(RadixSort(order, 5, [&](std::uint32_t i) { return twice[i]; }));
    EXPECT_EQ(std::vector<std::uint32_t>(order.begin(), order.end()),
              (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace wksbind
