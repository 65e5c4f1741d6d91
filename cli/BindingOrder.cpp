#include "cli/BindingOrder.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <numeric>

namespace wksbind::cli {
namespace {

// Counts per group of equal lines, with sums of the counts before a group.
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

// Where the list box's binary search puts a new line among `count` lines, of
// which the ones at [equalFirst, equalFirst + equalCount) compare equal to it,
// those before are smaller and those behind greater: the first probe that
// hits an equal line, else the place where the search ends.
size_t ListBoxInsertPosition(size_t count, size_t equalFirst, size_t equalCount) {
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

int Rank(char16_t c) {
    if (c >= u'0' && c <= u'9') return 1;
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return 2;
    return c < 0x80 ? 0 : 3;
}

char16_t Folded(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

Lines Picked(const Lines& lines, const std::vector<size_t>& order) {
    Lines result;
    result.reserve(order.size());
    for (size_t line : order) result.push_back(lines[line]);
    return result;
}

}  // namespace

int PortableListComparison(std::u16string_view a, std::u16string_view b) {
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        const int rankA = Rank(a[i]), rankB = Rank(b[i]);
        if (rankA != rankB) return rankA < rankB ? -1 : 1;
        const char16_t foldedA = Folded(a[i]), foldedB = Folded(b[i]);
        if (foldedA != foldedB) return foldedA < foldedB ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareListText(std::u16string_view a, std::u16string_view b) {
#ifdef _WIN32
    const int result =
        CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE,
                       reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                       reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()));
    return result - CSTR_EQUAL;
#else
    return PortableListComparison(a, b);
#endif
}

Lines SortAsListBox(const Lines& lines, const TextComparison& compare) {
    return Picked(lines, ListBoxOrder(lines, compare));
}

std::vector<size_t> ListBoxOrder(const Lines& lines, const TextComparison& compare) {
    // Groups of lines that compare equal, in ascending order.
    std::vector<size_t> sorted(lines.size());
    std::iota(sorted.begin(), sorted.end(), size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return compare(lines[a], lines[b]) < 0; });
    std::vector<size_t> groupOf(lines.size());
    std::vector<bool> groupIsUniform;  // all its lines are the very same text
    for (size_t i = 0; i < sorted.size(); ++i) {
        const bool startsGroup = i == 0 || compare(lines[sorted[i - 1]], lines[sorted[i]]) != 0;
        if (startsGroup) {
            groupIsUniform.push_back(true);
        } else if (lines[sorted[i - 1]] != lines[sorted[i]]) {
            groupIsUniform.back() = false;
        }
        groupOf[sorted[i]] = groupIsUniform.size() - 1;
    }

    // Add the lines one by one in the given order, as the list box does.
    std::vector<std::vector<size_t>> members(groupIsUniform.size());
    FenwickTree added(groupIsUniform.size());
    for (size_t line = 0; line < lines.size(); ++line) {
        const size_t group = groupOf[line];
        std::vector<size_t>& equal = members[group];
        if (groupIsUniform[group]) {
            equal.push_back(line);  // where among the same texts makes no difference
        } else {
            const size_t first = added.SumBefore(group);
            const size_t at = ListBoxInsertPosition(line, first, equal.size());
            equal.insert(equal.begin() + static_cast<std::ptrdiff_t>(at - first), line);
        }
        added.Add(group);
    }

    std::vector<size_t> order;
    order.reserve(lines.size());
    for (const std::vector<size_t>& group : members)
        order.insert(order.end(), group.begin(), group.end());
    return order;
}

Lines SortByIpAddress(const Lines& lines, const std::vector<Binding>& bindings) {
    return Picked(lines, IpAddressOrder(bindings));
}

std::vector<size_t> IpAddressOrder(const std::vector<Binding>& bindings) {
    constexpr std::uint64_t kNoAddress = std::uint64_t{1} << 32;
    std::vector<std::pair<std::uint64_t, size_t>> keys(bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) {
        const std::optional<std::uint32_t> address = ParseIpv4(bindings[i].ip);
        keys[i] = {address ? *address : kNoAddress, i};
    }
    std::sort(keys.begin(), keys.end());  // the index breaks ties: stable
    std::vector<size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys) order.push_back(key.second);
    return order;
}

}  // namespace wksbind::cli
