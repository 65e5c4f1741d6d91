// Every binding of a workstation file held at once, for the outputs that need
// them all before their first line (sorted, checked, a gateway's files).
//
// Held compactly: nearly every binding is a dotted IPv4 text and a MAC text
// of six hexadecimal groups, and those are held as their 4 and 6 bytes and
// the case of the MAC's letters (12 bytes a binding), from which their texts
// are made again exactly. Any other text is held as text, once however often
// it comes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "logic/LargeArray.h"

namespace wksbind {

// Bindings given by their numbers (counted from 0 in file order), or one
// number for each binding.
using BindingNumbers = LargeArray<std::uint32_t>;

// One binding line in its two parts: the line is ip + " " + mac.
struct Binding {
    std::u16string ip;
    std::u16string mac;
};

// The address of a dotted IPv4 text: four decimal numbers from 0 to 255 joined
// by ".", without blanks, signs or leading zeros (arp.exe would read "010" as
// octal). Nothing for any other text.
std::optional<std::uint32_t> ParseIpv4(std::u16string_view text);

// True for six groups of two hexadecimal digits joined by "-".
bool IsMacText(std::u16string_view text);

// The six bytes of a MAC text (as IsMacText holds), the first the highest:
// texts equal but for the case of letters give the same number.
std::uint64_t MacNumber(std::u16string_view macText);

// How MAC texts compare: exactly, or with the case of letters ignored.
enum class MacCase { Exact, Ignored };

class BindingTable {
  public:
    BindingTable();
    // The table of bindings given as texts (lists made in code).
    BindingTable(const std::vector<Binding>& bindings);  // NOLINT: a list converts
    BindingTable(BindingTable&&) noexcept;
    BindingTable& operator=(BindingTable&&) noexcept;
    ~BindingTable();

    // Adds a binding behind the others; with the section name its MAC text
    // was made of when that name is not twelve characters long (as
    // SectionBindingVisitor gives it). Raises std::bad_alloc beyond
    // 4,294,967,294 bindings.
    void Add(std::u16string_view ip, std::u16string_view mac,
             const std::u16string* partialSectionName = nullptr);

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The IP text's address when it is a dotted IPv4 text (ParseIpv4).
    std::optional<std::uint32_t> Address(size_t i) const {
        if (At(i).form & kIpIsText) return std::nullopt;
        return At(i).ip;
    }
    // Whether the MAC text is six hexadecimal groups (IsMacText), and its number.
    bool HasMacNumber(size_t i) const { return !(At(i).form & kMacIsText); }
    std::uint64_t MacNumberOf(size_t i) const {
        return std::uint64_t{At(i).macHigh} << 32 | At(i).macLow;
    }
    // The section name of a MAC text made of a name that is not twelve
    // characters long; null for any other.
    const std::u16string* PartialSectionName(size_t i) const {
        return (At(i).form & kPartialName) ? &Text(partialNames_.at(i)) : nullptr;
    }
    // True when both texts are held as numbers.
    bool IsCompact(size_t i) const { return !(At(i).form & (kIpIsText | kMacIsText)); }

    // Numbers that are equal exactly when the texts are: the IP text's, and
    // the MAC text's compared as `macCase` says.
    std::uint64_t IpKey(size_t i) const {
        return (At(i).form & kIpIsText) ? std::uint64_t{1} << 32 | At(i).ip : At(i).ip;
    }
    std::uint64_t MacKey(size_t i, MacCase macCase) const {
        const Entry& entry = At(i);
        if (entry.form & kMacIsText) {
            return std::uint64_t{1} << 63 |
                   (macCase == MacCase::Exact ? entry.macLow : FoldedTextNumber(entry.macLow));
        }
        // The letters' case below the number, so that keys go as the numbers go.
        const std::uint64_t capitals = macCase == MacCase::Exact ? entry.form & 0xFFFu : 0;
        return MacNumberOf(i) << 12 | capitals;
    }
    // True when the two bindings' lines are the very same text (which texts
    // with blanks may make of different parts).
    bool SameLine(size_t a, size_t b) const;

    // The texts, appended to `out`.
    void AppendIpText(size_t i, std::u16string& out) const;
    void AppendMacText(size_t i, std::u16string& out) const;
    std::u16string IpText(size_t i) const;
    std::u16string MacText(size_t i) const;
    // The binding line: ip + " " + mac.
    std::u16string Line(size_t i) const;
    // The line of a binding held as numbers as ASCII bytes in `text` (33 at
    // most; returns their number), with `macSeparator` between the MAC's
    // groups in place of "-".
    size_t CompactLineAscii(size_t i, char macSeparator, char* text) const;
    // A binding held as numbers: its address as a dotted text in `text` (15
    // bytes at most; returns their number), and its MAC text in 17 bytes,
    // `separator` between the groups and the letters as written or in lower
    // case, as ASCII bytes.
    size_t AddressAscii(size_t i, char* text) const;
    void MacAscii(size_t i, char separator, bool lowerCase, char* text) const;

  private:
    // A binding: the address or the number of the IP text; the MAC's six
    // bytes (or the number of its text in macLow), and in `form` which parts
    // are texts and which hexadecimal digits of the MAC are capital letters
    // (bit 11 for the first digit).
    struct Entry {
        std::uint32_t ip;
        std::uint32_t macLow;
        std::uint16_t macHigh;
        std::uint16_t form;
    };
    static constexpr std::uint16_t kIpIsText = 0x8000;
    static constexpr std::uint16_t kMacIsText = 0x4000;
    static constexpr std::uint16_t kPartialName = 0x2000;

    // The number of a text other than a number's, the same for equal texts.
    std::uint32_t TextNumber(std::u16string_view text);
    const std::u16string& Text(std::uint32_t number) const { return *texts_[number]; }
    // The number of a MAC text held as text, its letters' case ignored.
    std::uint32_t FoldedTextNumber(std::uint32_t number) const { return foldedNumber_[number]; }

    // The entries, in blocks that stay where they are as the table grows.
    static constexpr size_t kBlockBits = 17;  // 1.5 MiB
    const Entry& At(size_t i) const {
        return blocks_[i >> kBlockBits][i & ((size_t{1} << kBlockBits) - 1)];
    }

    std::vector<LargeArray<Entry>> blocks_;
    size_t size_ = 0;
    std::unordered_map<std::u16string, std::uint32_t> numberOfText_;
    std::vector<const std::u16string*> texts_;  // by number, keys of numberOfText_
    BindingNumbers foldedNumber_;               // by number, for MAC texts (else unused)
    // The text numbers of the partial section names, by binding: few or none.
    std::unordered_map<size_t, std::uint32_t> partialNames_;
};

// The numbers of every binding of `table`, in file order.
BindingNumbers AllBindings(const BindingTable& table);

}  // namespace wksbind
