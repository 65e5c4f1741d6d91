#include "window/ListSortOrder.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "logic/ListBoxOrder.h"

namespace wksbind::ui {
namespace {

// The comparison of a sorted list box: the locale's, letter case ignored.
const DWORD kListBoxCompare = NORM_IGNORECASE;

const wchar_t* Chars(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

// The rows' sort keys, one after the other in one block: bytes that compare
// as the texts do.
class SortKeys {
  public:
    // False when the system gives no key for `text`.
    bool Add(const std::u16string& text, LCID locale) {
        const size_t at = bytes_.size() + bytes_.size() % 2;  // keys start aligned
        if (text.empty()) {
            spans_.push_back({at, 0});
            return true;
        }
        const int length = static_cast<int>(text.size());
        bytes_.resize(at + text.size() * 6 + 32);  // room for the usual key
        int size = Map(text, length, locale, at);
        if (size == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            size = LCMapStringW(locale, LCMAP_SORTKEY | kListBoxCompare, Chars(text), length,
                                nullptr, 0);
            bytes_.resize(at + static_cast<size_t>(std::max(size, 0)));
            size = Map(text, length, locale, at);
        }
        if (size <= 0) return false;
        const size_t keyLength = static_cast<size_t>(size) - 1;  // without its closing zero
        bytes_.resize(at + keyLength);
        spans_.push_back({at, keyLength});
        return true;
    }
    std::string_view operator[](size_t row) const {
        return std::string_view(bytes_).substr(spans_[row].first, spans_[row].second);
    }
    void Reserve(size_t rows) { spans_.reserve(rows); }

  private:
    int Map(const std::u16string& text, int length, LCID locale, size_t at) {
        return LCMapStringW(locale, LCMAP_SORTKEY | kListBoxCompare, Chars(text), length,
                            reinterpret_cast<wchar_t*>(&bytes_[at]),
                            static_cast<int>(bytes_.size() - at));
    }

    std::string bytes_;
    std::vector<std::pair<size_t, size_t>> spans_;  // start and length of each key
};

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
    SortKeys keys;
    keys.Reserve(rows.size());
    for (const std::u16string& row : rows) {
        if (!keys.Add(row, locale)) return std::nullopt;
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
    return OrderInSortedListBox(rows, rank);
}

}  // namespace wksbind::ui
