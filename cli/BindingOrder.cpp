/*
 * Puts binding lines in list box order or address order by working out a sequence of indices and
 * then copying the lines in that sequence. On Windows the list box order comes from ranks made
 * with the system's comparison, elsewhere from the portable functions. The input is left as it
 * was.
 */
#include "cli/BindingOrder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace wksbind::cli {
namespace {

template <class Order>
Lines Picked(const Lines& lines, const Order& order) {
    Lines result;
    result.reserve(order.size());
    for (size_t line : order) result.push_back(lines[line]);
    return result;
}

}  // namespace

int CompareListText(std::u16string_view a, std::u16string_view b) {
#ifdef _WIN32
    // The lengths are passed because a view need not end in a null. CompareStringW answers 1, 2 or
    // 3 for less, equal or greater; taking off CSTR_EQUAL, which is 2, gives -1, 0 or 1.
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
    return Picked(lines, OrderInSortedListBox(lines, RankRows(lines, compare)));
}

BindingNumbers ListBoxTextOrder(const BindingTable& bindings) {
#ifdef _WIN32
    // The system's comparison, line by line.
    Lines lines;
    lines.reserve(bindings.size());
    for (size_t i = 0; i < bindings.size(); ++i) lines.push_back(bindings.Line(i));
    const std::vector<size_t> rank = RankRows(lines, CompareListText);
    return ListBoxOrder(bindings, BindingNumbers(rank.begin(), rank.end()));
#else
    return PortableListBoxOrder(bindings);
#endif
}

Lines SortByIpAddress(const Lines& lines, const BindingTable& bindings) {
    return Picked(lines, IpAddressOrder(bindings));
}

}  // namespace wksbind::cli
