#include "logic/ListBoxOrder.h"

#include <algorithm>
#include <numeric>

namespace wksbind {
namespace {

// Counts per rank, with sums of the counts below a rank.
class FenwickTree {
  public:
    explicit FenwickTree(size_t size) : counts_(size + 1, 0) {}
    void Add(size_t index) {
        for (++index; index < counts_.size(); index += index & (~index + 1)) ++counts_[index];
    }
    size_t SumBefore(size_t index) const {
        size_t sum = 0;
        for (; index > 0; index -= index & (~index + 1)) sum += counts_[index];
        return sum;
    }

  private:
    std::vector<size_t> counts_;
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

}  // namespace

std::vector<size_t> OrderInSortedListBox(const Lines& rows, const std::vector<size_t>& rank) {
    const size_t ranks = rank.empty() ? 0 : *std::max_element(rank.begin(), rank.end()) + 1;
    // Where each rank's rows begin, and whether they are all the very same
    // text: then where among them a row goes makes no difference, and they
    // stand in the order they came.
    std::vector<size_t> start(ranks + 1, 0);
    std::vector<const std::u16string*> firstText(ranks, nullptr);
    std::vector<bool> uniform(ranks, true);
    for (size_t row = 0; row < rows.size(); ++row) {
        ++start[rank[row] + 1];
        const std::u16string*& first = firstText[rank[row]];
        if (!first) {
            first = &rows[row];
        } else if (*first != rows[row]) {
            uniform[rank[row]] = false;
        }
    }
    std::partial_sum(start.begin(), start.end(), start.begin());

    // Add the rows one by one in the given order, as the list box does; the
    // ranks with different texts keep their rows apart until the end.
    std::vector<size_t> order(rows.size());
    std::vector<size_t> filled(ranks, 0);
    std::vector<std::vector<size_t>> mixed;
    std::vector<size_t> mixedOf(ranks, 0);
    for (size_t r = 0; r < ranks; ++r) {
        if (!uniform[r]) {
            mixedOf[r] = mixed.size();
            mixed.emplace_back();
        }
    }
    FenwickTree added(mixed.empty() ? 0 : ranks);
    for (size_t row = 0; row < rows.size(); ++row) {
        const size_t r = rank[row];
        if (uniform[r]) {
            order[start[r] + filled[r]] = row;
        } else {
            std::vector<size_t>& equal = mixed[mixedOf[r]];
            const size_t first = added.SumBefore(r);
            const size_t at = InsertPosition(row, first, equal.size());
            equal.insert(equal.begin() + static_cast<std::ptrdiff_t>(at - first), row);
        }
        ++filled[r];
        if (!mixed.empty()) added.Add(r);
    }
    for (size_t r = 0; r < ranks; ++r) {
        if (!uniform[r]) {
            const std::vector<size_t>& equal = mixed[mixedOf[r]];
            std::copy(equal.begin(), equal.end(),
                      order.begin() + static_cast<std::ptrdiff_t>(start[r]));
        }
    }
    return order;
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
