#include "logic/BindingOrders.h"

#include <algorithm>
#include <array>
#include <string>

#include "logic/ListBoxOrder.h"
#include "logic/RadixSort.h"

namespace wksbind {
namespace {

int Rank(char16_t c) {
    if (c >= u'0' && c <= u'9') return 1;
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return 2;
    return c < 0x80 ? 0 : 3;
}

char16_t Folded(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// A number that orders an IPv4 address's dotted text as PortableListComparison
// orders it followed by a blank: part by part, each part's digits as a text
// (a shorter text before a longer one that begins with it, as its "." or
// blank sorts before a digit). A part's digits d1 d2 d3 count as (d + 1) in
// base 11, a missing digit as 0.
std::uint64_t DottedTextKey(std::uint32_t address) {
    static const auto kPartKeys = [] {
        std::array<std::uint16_t, 256> keys{};
        for (unsigned part = 0; part < 256; ++part) {
            const std::string digits = std::to_string(part);
            unsigned key = 0;
            for (size_t i = 0; i < 3; ++i)
                key = key * 11 + (i < digits.size() ? digits[i] - '0' + 1 : 0);
            keys[part] = static_cast<std::uint16_t>(key);
        }
        return keys;
    }();
    std::uint64_t key = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        key = key << 11 | kPartKeys[address >> shift & 255];
    return key;
}

// The lines held as numbers, sorted: by their IP text, then by their MAC
// number (hexadecimal digits sort before letters, and "-" stands in the same
// places in each). `sharedAddress` tells whether two of them have one address.
BindingNumbers SortedCompactLines(const BindingTable& table, bool& sharedAddress) {
    BindingNumbers order;
    order.reserve(table.size());
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        if (table.IsCompact(i)) order.push_back(i);
    }
    // Equal keys are equal addresses: their bindings (few, mostly none) by
    // their MAC.
    sharedAddress = RadixSort(order, table.size(),
                              [&](std::uint32_t i) { return DottedTextKey(*table.Address(i)); });
    if (!sharedAddress) return order;
    const auto addressOf = [&](std::uint32_t i) { return *table.Address(i); };
    for (auto start = order.begin(), end = start; start != order.end(); start = end) {
        const std::uint32_t address = addressOf(*start);
        end = start + 1;
        while (end != order.end() && addressOf(*end) == address) ++end;
        if (end - start == 1) continue;
        std::stable_sort(start, end, [&](std::uint32_t a, std::uint32_t b) {
            return table.MacNumberOf(a) < table.MacNumberOf(b);
        });
    }
    return order;
}

// PortableListRanks, given the lines held as numbers sorted (SortedCompactLines).
BindingNumbers RanksAmongSortedCompactLines(const BindingTable& table,
                                            const BindingNumbers& compact) {
    // The few lines held as text, sorted by their text.
    std::vector<std::pair<std::u16string, std::uint32_t>> others;
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        if (!table.IsCompact(i)) others.emplace_back(table.Line(i), i);
    }
    std::stable_sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
        return PortableListComparison(a.first, b.first) < 0;
    });

    // Both merged, each line ranked against the one before it.
    BindingNumbers rank(table.size());
    std::uint32_t current = 0;
    bool any = false;
    std::u16string previousText;  // the line before, when it is held as text
    std::uint32_t previousCompact = 0;
    bool previousIsCompact = false;
    const auto compactKeyEqual = [&](std::uint32_t a, std::uint32_t b) {
        return table.IpKey(a) == table.IpKey(b) &&
               table.MacKey(a, MacCase::Ignored) == table.MacKey(b, MacCase::Ignored);
    };
    const auto place = [&](std::uint32_t i, bool isCompact, const std::u16string* text) {
        if (any) {
            bool equal;
            if (isCompact && previousIsCompact) {
                equal = compactKeyEqual(previousCompact, i);
            } else {
                const std::u16string line = isCompact ? table.Line(i) : *text;
                const std::u16string before =
                    previousIsCompact ? table.Line(previousCompact) : previousText;
                equal = PortableListComparison(before, line) == 0;
            }
            if (!equal) ++current;
        }
        any = true;
        rank[i] = current;
        previousIsCompact = isCompact;
        if (isCompact) {
            previousCompact = i;
        } else {
            previousText = *text;
        }
    };
    // Where each of them goes among the others: found by halving, so that few
    // of the lines held as numbers are made into text.
    std::vector<size_t> at(others.size());
    for (size_t k = 0; k < others.size(); ++k) {
        at[k] = static_cast<size_t>(
            std::lower_bound(compact.begin(), compact.end(), others[k].first,
                             [&](std::uint32_t i, const std::u16string& text) {
                                 return PortableListComparison(table.Line(i), text) < 0;
                             }) -
            compact.begin());
    }
    size_t next = 0;
    for (size_t p = 0; p <= compact.size(); ++p) {
        for (; next < others.size() && at[next] == p; ++next) {
            place(others[next].second, false, &others[next].first);
        }
        if (p < compact.size()) place(compact[p], true, nullptr);
    }
    return rank;
}

}  // namespace

BindingNumbers IpAddressOrder(const BindingTable& table) {
    BindingNumbers order = AllBindings(table);
    RadixSort(order, table.size(), [&](std::uint32_t i) {
        const std::optional<std::uint32_t> address = table.Address(i);
        return address ? *address : std::uint64_t{1} << 32;
    });
    return order;
}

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

BindingNumbers PortableListRanks(const BindingTable& table) {
    bool sharedAddress;
    return RanksAmongSortedCompactLines(table, SortedCompactLines(table, sharedAddress));
}

BindingNumbers PortableListBoxOrder(const BindingTable& table) {
    // Mostly every line is held as numbers and no two compare equal: then
    // their sorted order is the list box's.
    bool sharedAddress;
    BindingNumbers compact = SortedCompactLines(table, sharedAddress);
    if (compact.size() == table.size() && !sharedAddress) return compact;
    const BindingNumbers rank = RanksAmongSortedCompactLines(table, compact);
    compact = {};
    return ListBoxOrder(table, rank);
}

BindingNumbers ListBoxOrder(const BindingTable& table, const BindingNumbers& rank) {
    return OrderInSortedListBox(
        rank, [&](std::uint32_t a, std::uint32_t b) { return table.SameLine(a, b); });
}

}  // namespace wksbind
