#include "logic/ListBoxOrder.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace wksbind {
namespace {

// Counts per rank, with sums of the counts below a rank.
class FenwickTree {
  public:
    explicit FenwickTree(size_t size) : counts_(size + 1, 0) {}
    void Add(size_t index) {
        for (++index; index < counts_.size(); index += index & (~index + 1)) ++counts_[index];
    }
    std::uint32_t SumBefore(size_t index) const {
        std::uint32_t sum = 0;
        for (; index > 0; index -= index & (~index + 1)) sum += counts_[index];
        return sum;
    }

  private:
    LargeArray<std::uint32_t> counts_;
};

// Where the list box's binary search puts a new row among `count` rows, of
// which the ones at [equalFirst, equalFirst + equalCount) compare equal to it,
// those before are smaller and those behind greater: the first probe that
// hits an equal row, else the place where the search ends.
size_t InsertPosition(size_t count, size_t equalFirst, size_t equalCount) {
    long long low = 0, high = static_cast<long long>(count) - 1;
    while (low <= high) {
        const long long probe = (low + high) / 2;
        const auto at = static_cast<size_t>(probe);
        if (at < equalFirst) {
            low = probe + 1;
        } else if (at >= equalFirst + equalCount) {
            high = probe - 1;
        } else {
            return at;
        }
    }
    return static_cast<size_t>(low);
}

// The rows of one rank that are not all the very same text.
struct MixedRank {
    std::uint32_t rank;
    std::uint32_t start;  // where the rank's rows begin in the order
    LargeArray<std::uint32_t> rows;
};

}  // namespace

LargeArray<std::uint32_t> OrderInSortedListBox(
    const LargeArray<std::uint32_t>& rank,
    const std::function<bool(std::uint32_t a, std::uint32_t b)>& sameText) {
    const size_t ranks = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end()) + size_t{1};
    // Where each rank's rows begin; as they are placed, where they end.
    LargeArray<std::uint32_t> next(ranks, 0);
    for (std::uint32_t r : rank) ++next[r];
    std::uint32_t sum = 0;
    for (std::uint32_t& count : next) sum += std::exchange(count, sum);

    // First each rank's rows in the order they came: right for a rank whose
    // rows are all the very same text, where a row goes makes no difference.
    LargeArray<std::uint32_t> order(rank.size());
    for (std::uint32_t row = 0; row < rank.size(); ++row) order[next[rank[row]]++] = row;
    std::vector<MixedRank> mixed;
    for (std::uint32_t r = 0; r < ranks; ++r) {
        const std::uint32_t start = r == 0 ? 0 : next[r - 1];
        const auto first = order.begin() + start, end = order.begin() + next[r];
        if (end - first < 2) continue;  // mostly each rank holds one row
        if (!std::all_of(first + 1, end,
                         [&](std::uint32_t row) { return sameText(*first, row); })) {
            mixed.push_back({r, start, {}});
        }
    }
    if (mixed.empty()) return order;

    // The other ranks' rows go one by one where the box puts them.
    LargeArray<std::uint32_t> mixedOf(ranks, UINT32_MAX);
    for (size_t m = 0; m < mixed.size(); ++m)
        mixedOf[mixed[m].rank] = static_cast<std::uint32_t>(m);
    FenwickTree added(ranks);
    for (std::uint32_t row = 0; row < rank.size(); ++row) {
        const std::uint32_t r = rank[row];
        if (mixedOf[r] != UINT32_MAX) {
            LargeArray<std::uint32_t>& equal = mixed[mixedOf[r]].rows;
            const size_t first = added.SumBefore(r);
            const size_t at = InsertPosition(row, first, equal.size());
            equal.insert(equal.begin() + static_cast<std::ptrdiff_t>(at - first), row);
        }
        added.Add(r);
    }
    for (const MixedRank& m : mixed)
        std::copy(m.rows.begin(), m.rows.end(), order.begin() + m.start);
    return order;
}

std::vector<size_t> OrderInSortedListBox(const Lines& rows, const std::vector<size_t>& rank) {
    const LargeArray<std::uint32_t> narrowRank(rank.begin(), rank.end());
    const LargeArray<std::uint32_t> order = OrderInSortedListBox(
        narrowRank, [&](std::uint32_t a, std::uint32_t b) { return rows[a] == rows[b]; });
    return std::vector<size_t>(order.begin(), order.end());
}

std::vector<size_t> RankRows(const Lines& rows, const TextComparison& compare) {
    std::vector<size_t> sorted(rows.size());
    std::iota(sorted.begin(), sorted.end(), size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return compare(rows[a], rows[b]) < 0; });
    std::vector<size_t> rank(rows.size());
    size_t current = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0 && compare(rows[sorted[i - 1]], rows[sorted[i]]) != 0) ++current;
        rank[sorted[i]] = current;
    }
    return rank;
}

}  // namespace wksbind
