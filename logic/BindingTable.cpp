/*
 * Turns the two texts of a binding into a fixed-size entry and back again. Add tries the strict
 * parsers on each part: an accepted part becomes a number in the entry, and a refused one goes
 * through TextNumber into a pool of distinct texts, whose number takes its place. The flag bits in
 * an entry's form tell which of the two a field holds, so they decide how it is read back. The
 * parsers accept a single spelling for each number, apart from the case of the MAC's letters,
 * which form records; that is what lets the append methods rebuild the text exactly.
 */
#include "logic/BindingTable.h"

#include <array>
#include <limits>
#include <new>
#include <numeric>

namespace wksbind {
namespace {

// The values of the hexadecimal digits among the ASCII characters; -1 for
// any other character.
constexpr std::array<std::int8_t, 128> kHexValues = [] {
    std::array<std::int8_t, 128> values{};
    for (int c = 0; c < 128; ++c) {
        values[c] = static_cast<std::int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                             : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                    : -1);
    }
    return values;
}();

// The table covers ASCII only, so the bound must be checked before indexing; any character beyond
// it counts as no digit.
int HexValue(char16_t c) {
    return c < 128 ? kHexValues[c] : -1;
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

// The number of a MAC text of six hexadecimal groups, and which of its twelve
// digits are capital letters (bit 11 for the first); false for another text.
bool ParseMac(std::u16string_view text, std::uint64_t& number, std::uint16_t& capitals) {
    // The length check comes first because the loop indexes without further checks. Both results
    // are shifted into, so the caller must pass them as 0, and they may be partly filled when the
    // answer is false.
    if (text.size() != 17) return false;
    for (size_t i = 0; i < 17; i += 3) {
        const int high = HexValue(text[i]), low = HexValue(text[i + 1]);
        // A value of -1 in either digit makes the combined number negative. The last group, at 15,
        // has no separator behind it.
        if ((high | low) < 0 || (i != 15 && text[i + 2] != u'-')) return false;
        number = number << 8 | static_cast<unsigned>(high << 4 | low);
        // Two bits for each group, the first digit's above the second's: "aB" adds 01 and "Ab"
        // adds 10.
        capitals =
            static_cast<std::uint16_t>(capitals << 2 | (text[i] >= u'A' && text[i] <= u'F') << 1 |
                                       (text[i + 1] >= u'A' && text[i + 1] <= u'F'));
    }
    return true;
}

// The texts of the numbers 0 to 255.
struct DecimalText {
    char16_t digits[3];
    std::uint8_t length;
};
const std::array<DecimalText, 256> kDecimal = [] {
    std::array<DecimalText, 256> texts{};
    for (unsigned n = 0; n < 256; ++n) {
        DecimalText& text = texts[n];
        if (n >= 100) text.digits[text.length++] = static_cast<char16_t>(u'0' + n / 100);
        if (n >= 10) text.digits[text.length++] = static_cast<char16_t>(u'0' + n / 10 % 10);
        text.digits[text.length++] = static_cast<char16_t>(u'0' + n % 10);
    }
    return texts;
}();

// The two hexadecimal digits of each byte, by which of them are capital
// letters (2: the first, 1: the second): a group of a MAC text in one look.
struct HexPair {
    char high, low;
};
// Indexed by the capitals first, then the byte: kHexPairs[2][0xAB] is "Ab". For a decimal digit
// both alphabets agree, so its capital bit makes no difference.
constexpr std::array<std::array<HexPair, 256>, 4> kHexPairs = [] {
    constexpr char kLower[] = "0123456789abcdef", kUpper[] = "0123456789ABCDEF";
    std::array<std::array<HexPair, 256>, 4> pairs{};
    for (unsigned capitals = 0; capitals < 4; ++capitals) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            pairs[capitals][byte] = {(capitals & 2 ? kUpper : kLower)[byte >> 4],
                                     (capitals & 1 ? kUpper : kLower)[byte & 15]};
        }
    }
    return pairs;
}();

}  // namespace

std::optional<std::uint32_t> ParseIpv4(std::u16string_view text) {
    const char16_t* at = text.data();
    const char16_t* const end = at + text.size();
    const auto digit = [&](unsigned& value) {
        // As an unsigned number, a character below "0" wraps to a huge value, so one comparison
        // refuses both sides of the digit range.
        if (at == end || static_cast<unsigned>(*at - u'0') > 9) return false;
        value = static_cast<unsigned>(*at++ - u'0');
        return true;
    };
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part != 0 && (at == end || *at++ != u'.')) return std::nullopt;
        unsigned number = 0, next = 0;
        if (!digit(number)) return std::nullopt;
        // After a first digit 0 no other is taken, so "010" leaves "10" unread and fails at the
        // next "." or at the end check. Likewise a fourth digit stays unread, which keeps number
        // at 999 or less before the range check.
        if (number != 0 && digit(next)) {  // no leading zero
            number = number * 10 + next;
            if (digit(next)) number = number * 10 + next;
        }
        if (number > 255) return std::nullopt;
        address = address << 8 | number;
    }
    if (at != end) return std::nullopt;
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

// Steps over the separators without looking at them and checks no digit, so the text must already
// satisfy IsMacText.
std::uint64_t MacNumber(std::u16string_view macText) {
    std::uint64_t number = 0;
    for (size_t i = 0; i + 1 < macText.size(); i += 3) {
        number = number << 8 |
                 static_cast<std::uint64_t>(HexValue(macText[i]) << 4 | HexValue(macText[i + 1]));
    }
    return number;
}

BindingTable::BindingTable() = default;
// Moving the map hands over its nodes, so the pointers in texts_ stay valid in the new table. A
// memberwise copy would leave them pointing into the source's map; declaring the moves rules out
// copying.
BindingTable::BindingTable(BindingTable&&) noexcept = default;
BindingTable& BindingTable::operator=(BindingTable&&) noexcept = default;
BindingTable::~BindingTable() = default;

BindingTable::BindingTable(const std::vector<Binding>& bindings) {
    for (const Binding& binding : bindings) Add(binding.ip, binding.mac);
}

void BindingTable::Add(std::u16string_view ip, std::u16string_view mac,
                       const std::u16string* partialSectionName) {
    if (size_ >= std::numeric_limits<std::uint32_t>::max() - 1) throw std::bad_alloc();
    Entry entry{0, 0, 0, 0};
    if (const std::optional<std::uint32_t> address = ParseIpv4(ip)) {
        entry.ip = *address;
    } else {
        entry.ip = TextNumber(ip);
        entry.form |= kIpIsText;
    }
    std::uint64_t number = 0;
    std::uint16_t capitals = 0;
    if (ParseMac(mac, number, capitals)) {
        entry.macLow = static_cast<std::uint32_t>(number);
        entry.macHigh = static_cast<std::uint16_t>(number >> 32);
        entry.form |= capitals;
    } else {
        // Both calls may lengthen foldedNumber_, so the element is set only after them. If "Ab" is
        // the first text, it gets 0 and "ab" gets 1, and foldedNumber_[0] becomes 1; a later "AB"
        // gets 2 and also folds to 1.
        const std::uint32_t number = TextNumber(mac);
        const std::uint32_t folded = TextNumber(FoldedCase(mac));
        foldedNumber_[number] = folded;
        entry.macLow = number;
        entry.form |= kMacIsText;
    }
    if (partialSectionName) {
        // Keyed by size_ before it is raised, which is this binding's own number.
        partialNames_[size_] = TextNumber(*partialSectionName);
        entry.form |= kPartialName;
    }
    // True when every block is full: with one block, at size_ 131072, as 131072 >> 17 is 1. At()
    // relies on each block but the last holding exactly that many entries.
    if (size_ >> kBlockBits == blocks_.size())
        blocks_.emplace_back().reserve(size_t{1} << kBlockBits);
    blocks_.back().push_back(entry);
    ++size_;
}

std::uint32_t BindingTable::TextNumber(std::u16string_view text) {
    const auto [it, added] =
        numberOfText_.try_emplace(std::u16string(text), static_cast<std::uint32_t>(texts_.size()));
    if (added) {
        // The map's keys keep their address when it rehashes, so each text is stored once and
        // found by number through this pointer.
        texts_.push_back(&it->first);
        // A new text folds to itself until Add says otherwise, which keeps this array as long as
        // texts_.
        foldedNumber_.push_back(it->second);
    }
    return it->second;
}

bool BindingTable::SameLine(size_t a, size_t b) const {
    if (IsCompact(a) && IsCompact(b)) {
        // Texts held as numbers contain no blanks, so such lines are equal only when both parts
        // are.
        return IpKey(a) == IpKey(b) && MacKey(a, MacCase::Exact) == MacKey(b, MacCase::Exact);
    }
    return Line(a) == Line(b);  // "a b" + " " + "c" is "a" + " " + "b c"
}

void BindingTable::AppendIpText(size_t i, std::u16string& out) const {
    const Entry& entry = At(i);
    if (entry.form & kIpIsText) {
        out += Text(entry.ip);
        return;
    }
    char16_t text[16];  // each part with a "." behind it
    size_t length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const DecimalText& part = kDecimal[entry.ip >> shift & 255];
        for (size_t d = 0; d < part.length; ++d) text[length++] = part.digits[d];
        text[length++] = u'.';
    }
    out.append(text, length - 1);
}

void BindingTable::AppendMacText(size_t i, std::u16string& out) const {
    const Entry& entry = At(i);
    if (entry.form & kMacIsText) {
        out += Text(entry.macLow);
        return;
    }
    static constexpr char16_t kLower[] = u"0123456789abcdef", kUpper[] = u"0123456789ABCDEF";
    const std::uint64_t number = MacNumberOf(i);
    char16_t text[18];
    for (int digit = 0; digit < 12; ++digit) {
        // The first digit sits in bits 44 to 47, the last in bits 0 to 3.
        const unsigned value = number >> (44 - 4 * digit) & 15;
        const bool capital = entry.form & (0x800 >> digit);
        // Digit 5, the second of the third group, goes to 5 / 2 * 3 + 1 = 7.
        text[digit / 2 * 3 + digit % 2] = (capital ? kUpper : kLower)[value];
        // The last group writes a "-" too, at 17: hence room for 18 characters, of which 17 are
        // appended.
        text[digit / 2 * 3 + 2] = u'-';
    }
    out.append(text, 17);
}

// Does not look at the form flags: for an IP held as text it would spell out the text's number as
// an address. No terminating zero is written.
size_t BindingTable::AddressAscii(size_t i, char* text) const {
    const std::uint32_t address = At(i).ip;
    size_t length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const DecimalText& part = kDecimal[address >> shift & 255];
        for (size_t d = 0; d < part.length; ++d) text[length++] = static_cast<char>(part.digits[d]);
        if (shift != 0) text[length++] = '.';
    }
    return length;
}

void BindingTable::MacAscii(size_t i, char separator, bool lowerCase, char* text) const {
    const std::uint64_t number = MacNumberOf(i);
    // The mask drops the flag bits above the twelve capital bits.
    const unsigned capitals = lowerCase ? 0 : At(i).form & 0xFFFu;
    for (int group = 0; group < 6; ++group) {
        const unsigned byte = number >> (40 - 8 * group) & 255;
        // The first group's two bits are 11 and 10, the last group's 1 and 0.
        const HexPair& pair = kHexPairs[capitals >> (10 - 2 * group) & 3][byte];
        text[3 * group] = pair.high;
        text[3 * group + 1] = pair.low;
        if (group != 5) text[3 * group + 2] = separator;
    }
}

size_t BindingTable::CompactLineAscii(size_t i, char macSeparator, char* text) const {
    const size_t length = AddressAscii(i, text);
    text[length] = ' ';
    MacAscii(i, macSeparator, false, text + length + 1);
    return length + 1 + 17;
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

BindingNumbers AllBindings(const BindingTable& table) {
    BindingNumbers all(table.size());
    std::iota(all.begin(), all.end(), std::uint32_t{0});
    return all;
}

}  // namespace wksbind
