#include "window/ListSortOrder.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "logic/ListBoxOrder.h"

namespace wksbind::ui {
namespace {

// The comparison of a sorted list box: the locale's, letter case ignored.
const DWORD kListBoxCompare = NORM_IGNORECASE;

const wchar_t* Chars(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

// The sort key of `text` as bytes that compare as the texts do, or nothing
// when the system gives none.
std::optional<std::string> SortKey(const std::u16string& text, LCID locale) {
    if (text.empty()) return std::string();
    const int length = static_cast<int>(text.size());
    std::string key(text.size() * 6 + 32, '\0');  // room for the usual key
    int size = LCMapStringW(locale, LCMAP_SORTKEY | kListBoxCompare, Chars(text), length,
                            reinterpret_cast<wchar_t*>(key.data()), static_cast<int>(key.size()));
    if (size == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        size =
            LCMapStringW(locale, LCMAP_SORTKEY | kListBoxCompare, Chars(text), length, nullptr, 0);
        key.assign(static_cast<size_t>(size), '\0');
        size = LCMapStringW(locale, LCMAP_SORTKEY | kListBoxCompare, Chars(text), length,
                            reinterpret_cast<wchar_t*>(key.data()), size);
    }
    if (size <= 0) return std::nullopt;
    key.resize(static_cast<size_t>(size - 1));  // without its closing zero
    return key;
}

int Compare(const std::u16string& a, const std::u16string& b, LCID locale) {
    return CompareStringW(locale, kListBoxCompare, Chars(a), static_cast<int>(a.size()), Chars(b),
                          static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

int Sign(int value) {
    return (value > 0) - (value < 0);
}

}  // namespace

std::optional<std::vector<size_t>> ListSortOrder(const Lines& rows, LCID locale) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const std::u16string& row : rows) {
        std::optional<std::string> key = SortKey(row, locale);
        if (!key) return std::nullopt;
        keys.push_back(std::move(*key));
    }
    std::vector<size_t> sorted(rows.size());
    std::iota(sorted.begin(), sorted.end(), size_t{0});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return keys[a] < keys[b]; });

    // Neighbours must compare as their keys do; then every pair does.
    std::vector<size_t> rank(rows.size());
    size_t current = 0;
    for (size_t i = 1; i < sorted.size(); ++i) {
        const size_t before = sorted[i - 1], row = sorted[i];
        const int byKey = keys[before] == keys[row] ? 0 : -1;
        if (Sign(Compare(rows[before], rows[row], locale)) != byKey) return std::nullopt;
        if (byKey != 0) ++current;
        rank[row] = current;
    }
    return ListBoxOrder(rows, rank);
}

}  // namespace wksbind::ui
