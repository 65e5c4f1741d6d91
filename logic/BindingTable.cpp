#include "logic/BindingTable.h"

#include <limits>
#include <new>
#include <numeric>

namespace wksbind {
namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The value of a hexadecimal digit, or -1.
int HexValue(char16_t c) {
    if (IsDigit(c)) return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool IsCapital(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

std::u16string FoldedCase(std::u16string_view text) {
    std::u16string folded(text);
    for (char16_t& c : folded) {
        if (IsCapital(c)) c = static_cast<char16_t>(c + 32);
    }
    return folded;
}

}  // namespace

std::optional<std::uint32_t> ParseIpv4(std::u16string_view text) {
    std::uint32_t address = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part != 0) {
            if (at >= text.size() || text[at] != u'.') return std::nullopt;
            ++at;
        }
        const size_t start = at;
        unsigned number = 0;
        while (at < text.size() && IsDigit(text[at]) && at - start < 3) {
            number = number * 10 + static_cast<unsigned>(text[at++] - u'0');
        }
        const size_t length = at - start;
        if (length == 0 || number > 255 || (length > 1 && text[start] == u'0')) return std::nullopt;
        address = address << 8 | number;
    }
    if (at != text.size()) return std::nullopt;
    return address;
}

bool IsMacText(std::u16string_view text) {
    if (text.size() != 17) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool ok = i % 3 == 2 ? text[i] == u'-' : HexValue(text[i]) >= 0;
        if (!ok) return false;
    }
    return true;
}

std::uint64_t MacNumber(std::u16string_view macText) {
    std::uint64_t number = 0;
    for (size_t i = 0; i + 1 < macText.size(); i += 3) {
        number = number << 8 | static_cast<std::uint64_t>(HexValue(macText[i]) << 4 |
                                                          HexValue(macText[i + 1]));
    }
    return number;
}

BindingTable::BindingTable() = default;
BindingTable::BindingTable(BindingTable&&) noexcept = default;
BindingTable& BindingTable::operator=(BindingTable&&) noexcept = default;
BindingTable::~BindingTable() = default;

BindingTable::BindingTable(const std::vector<Binding>& bindings) {
    entries_.reserve(bindings.size());
    for (const Binding& binding : bindings) Add(binding.ip, binding.mac);
}

void BindingTable::Add(std::u16string_view ip, std::u16string_view mac) {
    if (entries_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::bad_alloc();
    Entry entry{0, 0, 0, 0};
    if (const std::optional<std::uint32_t> address = ParseIpv4(ip)) {
        entry.ip = *address;
    } else {
        entry.ip = TextNumber(ip);
        entry.form |= kIpIsText;
    }
    if (IsMacText(mac)) {
        const std::uint64_t number = MacNumber(mac);
        entry.macLow = static_cast<std::uint32_t>(number);
        entry.macHigh = static_cast<std::uint16_t>(number >> 32);
        for (size_t i = 0, digit = 0; i < mac.size(); ++i) {
            if (i % 3 == 2) continue;
            if (IsCapital(mac[i])) entry.form |= static_cast<std::uint16_t>(0x800 >> digit);
            ++digit;
        }
    } else {
        const std::uint32_t number = TextNumber(mac);
        const std::uint32_t folded = TextNumber(FoldedCase(mac));
        foldedNumber_[number] = folded;
        entry.macLow = number;
        entry.form |= kMacIsText;
    }
    entries_.push_back(entry);
}

std::uint32_t BindingTable::TextNumber(std::u16string_view text) {
    const auto [it, added] =
        numberOfText_.try_emplace(std::u16string(text), static_cast<std::uint32_t>(texts_.size()));
    if (added) {
        texts_.push_back(&it->first);
        foldedNumber_.push_back(it->second);
    }
    return it->second;
}

std::uint32_t BindingTable::FoldedTextNumber(std::uint32_t number) const {
    return foldedNumber_[number];
}

std::optional<std::uint32_t> BindingTable::Address(size_t i) const {
    if (entries_[i].form & kIpIsText) return std::nullopt;
    return entries_[i].ip;
}

std::uint64_t BindingTable::MacNumberOf(size_t i) const {
    return std::uint64_t{entries_[i].macHigh} << 32 | entries_[i].macLow;
}

std::uint64_t BindingTable::IpKey(size_t i) const {
    const Entry& entry = entries_[i];
    return (entry.form & kIpIsText) ? std::uint64_t{1} << 32 | entry.ip : entry.ip;
}

std::uint64_t BindingTable::MacKey(size_t i, MacCase macCase) const {
    const Entry& entry = entries_[i];
    if (entry.form & kMacIsText) {
        const std::uint32_t number =
            macCase == MacCase::Exact ? entry.macLow : FoldedTextNumber(entry.macLow);
        return std::uint64_t{1} << 63 | number;
    }
    const std::uint64_t capitals = macCase == MacCase::Exact ? entry.form & 0xFFFu : 0;
    return capitals << 48 | MacNumberOf(i);
}

bool BindingTable::SameLine(size_t a, size_t b) const {
    return IpKey(a) == IpKey(b) && MacKey(a, MacCase::Exact) == MacKey(b, MacCase::Exact);
}

void BindingTable::AppendIpText(size_t i, std::u16string& out) const {
    const Entry& entry = entries_[i];
    if (entry.form & kIpIsText) {
        out += Text(entry.ip);
        return;
    }
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned part = entry.ip >> shift & 255;
        if (part >= 100) out += static_cast<char16_t>(u'0' + part / 100);
        if (part >= 10) out += static_cast<char16_t>(u'0' + part / 10 % 10);
        out += static_cast<char16_t>(u'0' + part % 10);
        if (shift != 0) out += u'.';
    }
}

void BindingTable::AppendMacText(size_t i, std::u16string& out) const {
    const Entry& entry = entries_[i];
    if (entry.form & kMacIsText) {
        out += Text(entry.macLow);
        return;
    }
    const std::uint64_t number = MacNumberOf(i);
    for (int digit = 0; digit < 12; ++digit) {
        if (digit != 0 && digit % 2 == 0) out += u'-';
        const unsigned value = number >> (44 - 4 * digit) & 15;
        const bool capital = entry.form & (0x800 >> digit);
        out += static_cast<char16_t>(value < 10 ? u'0' + value
                                                : (capital ? u'A' : u'a') + value - 10);
    }
}

std::u16string BindingTable::IpText(size_t i) const {
    std::u16string text;
    AppendIpText(i, text);
    return text;
}

std::u16string BindingTable::MacText(size_t i) const {
    std::u16string text;
    AppendMacText(i, text);
    return text;
}

std::u16string BindingTable::Line(size_t i) const {
    std::u16string line;
    AppendIpText(i, line);
    line += u' ';
    AppendMacText(i, line);
    return line;
}

std::vector<std::uint32_t> AllBindings(const BindingTable& table) {
    std::vector<std::uint32_t> all(table.size());
    std::iota(all.begin(), all.end(), std::uint32_t{0});
    return all;
}

}  // namespace wksbind
