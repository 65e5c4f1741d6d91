// libFuzzer harness: binding lists made of the input, through the paths that
// hold every binding at once (BindingTable: the sorts, the conflicts, the
// equal bindings), each compared with a plain way of doing the same on the
// texts. Each binding takes its IP and MAC texts from small pools, so that
// duplicates, conflicts, letter case and unsound or ill-formed texts are
// common, or makes them of the input's bytes.
//
// The promises:
//   - the table gives back every text as it was added, a number for exactly
//     the dotted IPv4 and six-group MAC texts, and keys that are equal
//     exactly when the texts are (MAC texts exactly or ignoring case);
//   - IpAddressOrder is the stable sort by the address, texts without one last;
//   - the list-box order is that of a sorted list box fed the lines one by
//     one, and the ranks those of a plain sort with PortableListComparison;
//   - FindConflicts finds the keys, partners and members that a map of the
//     texts finds, in the same order, over all bindings and a subset;
//   - FirstOfEqualBindings names the first equal binding of the subset (or
//     nothing when each binding is the first of its kind).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "logic/BindingConflicts.h"
#include "logic/BindingOrders.h"
#include "logic/BindingTable.h"
#include "logic/ListBoxOrder.h"
#include "logic/Utf.h"

namespace wksbind {
namespace {

void Expect(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

const char16_t* const kIpTexts[] = {
    u"10.0.0.1",   u"10.0.0.10",     u"10.0.0.2",
    u"1.2.3.4",    u"192.168.0.100", u"255.255.255.255",
    u"0.0.0.0",    u"127.0.0.1",     u"224.0.0.1",
    u"9.9.9.9",    u"100.2.3.4",     u"10.0.0.100",
    u"01.2.3.4",   u"host",          u"HOST",
    u"",           u"10.0.0.1 ",     u"1.2.3",
    u"中",         u"a.b",           u"1.2.3.4 00-1A-2B-3C-4D-5E",
    u"10.0.0.1.5", u"256.1.1.1",
};
const char16_t* const kMacTexts[] = {
    u"00-1A-2B-3C-4D-5E",
    u"00-1a-2b-3c-4d-5e",
    u"00-1A-2b-3C-4d-5E",
    u"01-00-5E-00-00-01",
    u"00-00-00-00-00-00",
    u"FF-FF-FF-FF-FF-FF",
    u"AA-BB-CC-DD-EE-FF",
    u"aa-bb-cc-dd-ee-ff",
    u"00-1A-2B-3C-4D-5F",
    u"00:1A:2B:3C:4D:5E",
    u"",
    u"-----",
    u"Ab-cD-eF",
    u"ab-CD-ef",
    u"00-1A-2B-3C-4D-5E ",
    u"GG-00-00-00-00-00",
    u"机房",
};

// Reads the input a byte at a time; zeros when it is used up.
class Input {
  public:
    Input(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    unsigned Byte() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const std::uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

std::u16string Ascii(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string MakeIp(Input& input) {
    const unsigned choice = input.Byte();
    constexpr unsigned kPool = sizeof kIpTexts / sizeof *kIpTexts;
    if (choice < kPool * 8) return kIpTexts[choice % kPool];
    if (choice < 240) {  // near addresses
        return Ascii("10.0." + std::to_string(input.Byte() % 4) + "." +
                     std::to_string(input.Byte() % 12));
    }
    std::u16string text;  // any characters
    for (unsigned length = input.Byte() % 8; length > 0; --length) {
        text += static_cast<char16_t>(input.Byte() % 2 ? u'0' + input.Byte() % 10
                                                       : input.Byte() | 0x20);
    }
    return text;
}

std::u16string MakeMac(Input& input) {
    const unsigned choice = input.Byte();
    constexpr unsigned kPool = sizeof kMacTexts / sizeof *kMacTexts;
    if (choice < kPool * 8) return kMacTexts[choice % kPool];
    static constexpr char kLower[] = "0123456789abcdef", kUpper[] = "0123456789ABCDEF";
    std::u16string text;
    for (int group = 0; group < 6; ++group) {
        if (group != 0) text += u'-';
        const unsigned byte = group < 4 ? 0x1A : input.Byte() % 3, cases = input.Byte();
        text += static_cast<char16_t>((cases & 1 ? kUpper : kLower)[byte >> 4]);
        text += static_cast<char16_t>((cases & 2 ? kUpper : kLower)[byte & 15]);
    }
    return text;
}

std::u16string Folded(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return text;
}

void CheckTable(const std::vector<Binding>& bindings, const BindingTable& table) {
    Expect(table.size() == bindings.size(), "the table holds every binding");
    for (size_t i = 0; i < bindings.size(); ++i) {
        Expect(table.IpText(i) == bindings[i].ip, "the IP text comes back");
        Expect(table.MacText(i) == bindings[i].mac, "the MAC text comes back");
        Expect(table.Line(i) == bindings[i].ip + u" " + bindings[i].mac, "the line comes back");
        Expect(table.Address(i) == ParseIpv4(bindings[i].ip), "an address for a dotted text");
        Expect(table.HasMacNumber(i) == IsMacText(bindings[i].mac), "a number for a MAC text");
        if (table.HasMacNumber(i)) {
            Expect(table.MacNumberOf(i) == MacNumber(bindings[i].mac), "the MAC's number");
        }
        if (table.IsCompact(i)) {
            char text[33];
            const std::string line(text, table.CompactLineAscii(i, '-', text));
            Expect(Ascii(line) == table.Line(i), "the compact line in ASCII");
        }
        for (size_t j = 0; j < std::min<size_t>(bindings.size(), 40); ++j) {
            const Binding& a = bindings[i];
            const Binding& b = bindings[j];
            Expect((table.IpKey(i) == table.IpKey(j)) == (a.ip == b.ip), "IP keys as the texts");
            Expect((table.MacKey(i, MacCase::Exact) == table.MacKey(j, MacCase::Exact)) ==
                       (a.mac == b.mac),
                   "exact MAC keys as the texts");
            Expect((table.MacKey(i, MacCase::Ignored) == table.MacKey(j, MacCase::Ignored)) ==
                       (Folded(a.mac) == Folded(b.mac)),
                   "MAC keys ignoring case as the folded texts");
            Expect(table.SameLine(i, j) == (a.ip + u" " + a.mac == b.ip + u" " + b.mac),
                   "the same line");
        }
    }
}

void CheckIpOrder(const std::vector<Binding>& bindings, const BindingTable& table) {
    std::vector<std::uint32_t> plain(bindings.size());
    for (std::uint32_t i = 0; i < plain.size(); ++i) plain[i] = i;
    const auto key = [&](std::uint32_t i) {
        const std::optional<std::uint32_t> address = ParseIpv4(bindings[i].ip);
        return address ? std::uint64_t{*address} : std::uint64_t{1} << 32;
    };
    std::stable_sort(plain.begin(), plain.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    const BindingNumbers order = IpAddressOrder(table);
    Expect(std::equal(order.begin(), order.end(), plain.begin(), plain.end()),
           "the IP order is the stable sort by address");
}

// The list box played out: each line goes where the binary search over the
// lines added so far finds an equal one, else where it ends.
Lines AddOneByOne(const Lines& lines) {
    Lines box;
    for (const std::u16string& line : lines) {
        long long low = 0, high = static_cast<long long>(box.size()) - 1, at = -1;
        while (low <= high && at < 0) {
            const long long probe = (low + high) / 2;
            const int result = PortableListComparison(box[static_cast<size_t>(probe)], line);
            if (result == 0) {
                at = probe;
            } else if (result > 0) {
                high = probe - 1;
            } else {
                low = probe + 1;
            }
        }
        box.insert(box.begin() + (at < 0 ? low : at), line);
    }
    return box;
}

void CheckTextOrder(const BindingTable& table) {
    Lines lines;
    for (size_t i = 0; i < table.size(); ++i) lines.push_back(table.Line(i));
    const BindingNumbers rank = PortableListRanks(table);
    const std::vector<size_t> plainRank = RankRows(lines, PortableListComparison);
    Expect(std::equal(rank.begin(), rank.end(), plainRank.begin(), plainRank.end()),
           "the ranks of a plain sort");
    const BindingNumbers order = ListBoxOrder(table, rank);
    const BindingNumbers atOnce = PortableListBoxOrder(table);
    Expect(std::equal(order.begin(), order.end(), atOnce.begin(), atOnce.end()),
           "the list-box order made at once is the one made of the ranks");
    Lines ordered;
    for (std::uint32_t i : order) ordered.push_back(lines[i]);
    Expect(ordered == AddOneByOne(lines), "the order of a sorted list box");
}

// The conflicts as a map of the texts finds them.
std::vector<BindingConflict> PlainConflicts(const std::vector<Binding>& bindings,
                                            const BindingNumbers& which, bool byIp,
                                            MacCase macCase) {
    const auto compared = [&](const std::u16string& text, bool isMac) {
        return isMac && macCase == MacCase::Ignored ? Folded(text) : text;
    };
    std::map<std::u16string, size_t> slotOfKey;
    std::vector<BindingConflict> keys;
    std::vector<std::vector<std::u16string>> partnerTexts;
    for (std::uint32_t i : which) {
        const std::u16string key = compared(byIp ? bindings[i].ip : bindings[i].mac, !byIp);
        const std::u16string other = compared(byIp ? bindings[i].mac : bindings[i].ip, byIp);
        const auto [it, added] = slotOfKey.try_emplace(key, keys.size());
        if (added) {
            keys.push_back({byIp, {}, {}});
            partnerTexts.emplace_back();
        }
        std::vector<std::u16string>& texts = partnerTexts[it->second];
        if (std::find(texts.begin(), texts.end(), other) == texts.end()) {
            texts.push_back(other);
            keys[it->second].partners.push_back(i);
        }
        keys[it->second].members.push_back(i);
    }
    std::vector<BindingConflict> conflicts;
    for (BindingConflict& key : keys) {
        if (key.partners.size() > 1) conflicts.push_back(std::move(key));
    }
    return conflicts;
}

bool SameConflicts(const std::vector<BindingConflict>& a, const std::vector<BindingConflict>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].byIp != b[k].byIp ||
            !std::equal(a[k].partners.begin(), a[k].partners.end(), b[k].partners.begin(),
                        b[k].partners.end()) ||
            !std::equal(a[k].members.begin(), a[k].members.end(), b[k].members.begin(),
                        b[k].members.end())) {
            return false;
        }
    }
    return true;
}

void CheckFirstOfEqual(const std::vector<Binding>& bindings, const BindingTable& table,
                       const BindingNumbers& which, MacCase macCase) {
    const BindingNumbers first = FirstOfEqualBindings(table, which, macCase);
    for (std::uint32_t i : which) {
        const auto equal = [&](std::uint32_t j) {
            return bindings[j].ip == bindings[i].ip &&
                   (macCase == MacCase::Exact ? bindings[j].mac == bindings[i].mac
                                              : Folded(bindings[j].mac) == Folded(bindings[i].mac));
        };
        const std::uint32_t expected = *std::find_if(which.begin(), which.end(), equal);
        Expect((first.empty() ? i : first[i]) == expected, "the first equal binding of the subset");
    }
}

void CheckConflicts(const std::vector<Binding>& bindings, const BindingTable& table,
                    const BindingNumbers& which) {
    for (const bool byIp : {true, false}) {
        for (const MacCase macCase : {MacCase::Exact, MacCase::Ignored}) {
            Expect(SameConflicts(FindConflicts(table, which, byIp, macCase),
                                 PlainConflicts(bindings, which, byIp, macCase)),
                   "the conflicts of a map of the texts");
        }
    }
    CheckFirstOfEqual(bindings, table, which, MacCase::Exact);
    CheckFirstOfEqual(bindings, table, which, MacCase::Ignored);
}

}  // namespace
}  // namespace wksbind

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace wksbind;
    Input input(data, size);
    std::vector<Binding> bindings;
    BindingNumbers some;  // the bindings whose first byte is odd
    while (!input.Done() && bindings.size() < 300) {
        const bool chosen = input.Byte() & 1;
        if (chosen) some.push_back(static_cast<std::uint32_t>(bindings.size()));
        std::u16string ip = MakeIp(input);
        bindings.push_back({std::move(ip), MakeMac(input)});
    }
    const BindingTable table(bindings);
    CheckTable(bindings, table);
    CheckIpOrder(bindings, table);
    CheckTextOrder(table);
    CheckConflicts(bindings, table, AllBindings(table));
    CheckConflicts(bindings, table, some);
    return 0;
}
