#include "cli/BindingOrder.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>

namespace wksbind::cli {
namespace {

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
    return OrderInSortedListBox(lines, RankRows(lines, compare));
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
