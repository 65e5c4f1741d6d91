// Every binding held at once: the texts the table gives back, its keys, and
// the orders and conflicts made of them, against plain ways on the texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "TestFiles.h"
#include "logic/BindingConflicts.h"
#include "logic/BindingOrders.h"
#include "logic/BindingTable.h"
#include "logic/ListBoxOrder.h"
#include "logic/Utf.h"

namespace wksbind {
namespace {

using testing::Show;

// Copied into a plain vector, which the test macros can compare and print.
std::vector<std::uint32_t> Numbers(const BindingNumbers& numbers) {
    return std::vector<std::uint32_t>(numbers.begin(), numbers.end());
}

TEST(BindingTable, GivesBackEveryTextAsItWasAdded) {
    const struct {
        std::u16string ip, mac;
        bool compact;
    } cases[] = {
        {u"192.168.0.11", u"00-1A-2B-3C-4D-5E", true},
        {u"255.255.255.255", u"ff-ff-ff-ff-ff-ff", true},  // the longest dotted text
        {u"0.0.0.0", u"00-00-00-00-00-00", true},
        {u"10.0.0.1", u"aB-Cd-eF-01-23-45", true},  // letter case kept digit by digit
        {u"01.2.3.4", u"00-1A-2B-3C-4D-5E", false},
        {u"10.0.0.1", u"00:1A:2B:3C:4D:5E", false},
        {u"", u"", false},
        {u"机房", u"-----", false},
        {u"10.0.0.1 ", u"00-1A-2B-3C-4D-5E ", false},
        {u"1.2.3.4.5", u"GG-00-00-00-00-00", false},
    };
    // All rows go into one table before the first is read, so compact and other rows lie mixed and
    // each must still be found under its own number.
    BindingTable table;
    for (const auto& c : cases) table.Add(c.ip, c.mac);
    for (size_t i = 0; i < table.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(Utf16ToUtf8(c.ip + u" " + c.mac));
        EXPECT_EQ(Show(table.IpText(i)), Show(c.ip));
        EXPECT_EQ(Show(table.MacText(i)), Show(c.mac));
        EXPECT_EQ(Show(table.Line(i)), Show(c.ip + u" " + c.mac));
        EXPECT_EQ(table.IsCompact(i), c.compact);
        // Asked of every row, compact or not: a row that is not compact can still have an address
        // or a MAC number, each judged by its own text.
        EXPECT_EQ(table.Address(i), ParseIpv4(c.ip));
        EXPECT_EQ(table.HasMacNumber(i), IsMacText(c.mac));
        if (c.compact) {
            // Room for the longest line without a terminator: 15 characters of address, a blank
            // and 17 of MAC make 33. The call returns the length used.
            char text[33];
            const std::string line =
                "arp.exe -s " + std::string(text, table.CompactLineAscii(i, ':', text));
            std::u16string routerMac = c.mac;
            std::replace(routerMac.begin(), routerMac.end(), u'-', u':');
            EXPECT_EQ(line, "arp.exe -s " + Utf16ToUtf8(c.ip + u" " + routerMac));
            // No terminators here either. The address gives back its length, from 7 to 15, while a
            // MAC always takes 17 characters.
            char address[15], mac[17];
            EXPECT_EQ(std::string(address, table.AddressAscii(i, address)), Utf16ToUtf8(c.ip));
            // With true the letters come out in lower case, whatever case the text was added in;
            // the compact line above keeps the case.
            table.MacAscii(i, ':', true, mac);
            std::transform(routerMac.begin(), routerMac.end(), routerMac.begin(),
                           [](char16_t ch) { return ch >= u'A' && ch <= u'Z' ? ch + 32 : ch; });
            EXPECT_EQ(std::string(mac, 17), Utf16ToUtf8(routerMac));
        }
    }
}

TEST(BindingTable, HoldsBindingsBeyondOneBlock) {
    BindingTable table;
    const std::uint32_t count = 300000;
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::string ip = "10." + std::to_string(n >> 16) + "." +
                               std::to_string(n >> 8 & 255) + "." + std::to_string(n & 255);
        // Every thousandth row has no MAC number, so rows of the other kind are spread over the
        // whole table.
        table.Add(Utf8ToUtf16(ip), n % 1000 == 0 ? u"not a MAC" : u"00-1A-2B-3C-4D-5E");
    }
    ASSERT_EQ(table.size(), count);
    // Both sides of 2^17, then 2^18 and the last row: numbers at which a new block could begin.
    // Row 0 is the one checked here that has no MAC number.
    for (std::uint32_t n : {0u, 131071u, 131072u, 262144u, count - 1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(table.Address(n), 0x0A000000u | n);
        EXPECT_EQ(table.HasMacNumber(n), n % 1000 != 0);
    }
}

TEST(BindingTable, KeysAreEqualExactlyWhenTheTextsAre) {
    // Ignoring case applies to the MAC alone: "host" and "HOST" stay different IP texts, while
    // "Ab-cD" and "aB-Cd" match although neither is a MAC address. An empty MAC must not share a
    // key with the MAC of all zeros.
    const struct {
        Binding a, b;
        bool sameIp, sameMac, sameMacIgnoringCase;
    } cases[] = {
        {{u"10.0.0.1", u"00-1A-2B-3C-4D-5E"},
         {u"10.0.0.1", u"00-1a-2b-3c-4d-5e"},
         true,
         false,
         true},
        {{u"10.0.0.1", u"00-1A-2B-3C-4D-5E"},
         {u"10.0.0.10", u"00-1A-2B-3C-4D-5E"},
         false,
         true,
         true},
        {{u"host", u"Ab-cD"}, {u"HOST", u"aB-Cd"}, false, false, true},
        {{u"host", u"Ab-cD"}, {u"host", u"Ab-cD"}, true, true, true},
        // A text that reads as an address is never the same as one that does not.
        {{u"1.2.3.4", u"00-00-00-00-00-00"},
         {u"01.2.3.4", u"00:00:00:00:00:00"},
         false,
         false,
         false},
        {{u"", u""}, {u"", u"00-00-00-00-00-00"}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.a.ip + u" " + c.a.mac + u" / " + c.b.ip + u" " + c.b.mac));
        const BindingTable table(std::vector<Binding>{c.a, c.b});
        EXPECT_EQ(table.IpKey(0) == table.IpKey(1), c.sameIp);
        EXPECT_EQ(table.MacKey(0, MacCase::Exact) == table.MacKey(1, MacCase::Exact), c.sameMac);
        EXPECT_EQ(table.MacKey(0, MacCase::Ignored) == table.MacKey(1, MacCase::Ignored),
                  c.sameMacIgnoringCase);
        // Holds for these cases, but equal keys are not the rule for equal lines, as the pair
        // below shows.
        EXPECT_EQ(table.SameLine(0, 1), c.sameIp && c.sameMac);
    }
    // Different parts may make the same line.
    const BindingTable table(
        std::vector<Binding>{{u"10.0.0.1 00-1A", u""}, {u"10.0.0.1", u"00-1A "}});
    EXPECT_TRUE(table.SameLine(0, 1));
}

// Members are all the bindings of a conflicting key, partners the first binding of each different
// value among them. With true the key is the IP and the values are MACs; with false it is the
// other way round.
TEST(FindConflicts, KeysPartnersAndMembersInTheOrderFirstMet) {
    const BindingTable table(std::vector<Binding>{
        {u"10.0.0.9", u"00-00-00-00-00-09"},  // 0
        {u"10.0.0.1", u"00-00-00-00-00-0A"},  // 1
        {u"10.0.0.2", u"00-00-00-00-00-02"},  // 2
        {u"10.0.0.1", u"00-00-00-00-00-0a"},  // 3: the same MAC but for case
        {u"10.0.0.2", u"00-00-00-00-00-02"},  // 4: a duplicate, no conflict
        {u"10.0.0.9", u"00-00-00-00-00-0B"},  // 5
        {u"10.0.0.1", u"00-00-00-00-00-0C"},  // 6
        {u"10.0.0.9", u"00-00-00-00-00-09"},  // 7
    });
    const BindingNumbers all = AllBindings(table);
    const auto show = [](const std::vector<BindingConflict>& conflicts) {
        std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> shown;
        for (const BindingConflict& c : conflicts) {
            shown.emplace_back(std::vector<std::uint32_t>(c.partners.begin(), c.partners.end()),
                               std::vector<std::uint32_t>(c.members.begin(), c.members.end()));
        }
        return shown;
    };
    using Shown = std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>>;
    EXPECT_EQ(show(FindConflicts(table, all, true, MacCase::Exact)),
              (Shown{{{0, 5}, {0, 5, 7}}, {{1, 3, 6}, {1, 3, 6}}}));
    // Row 3 now counts as equal to row 1 and drops out of the partners, yet stays a member.
    EXPECT_EQ(show(FindConflicts(table, all, true, MacCase::Ignored)),
              (Shown{{{0, 5}, {0, 5, 7}}, {{1, 6}, {1, 3, 6}}}));
    // Each MAC text here stands with a single IP, so the other direction finds nothing.
    EXPECT_THAT(show(FindConflicts(table, all, false, MacCase::Exact)), ::testing::IsEmpty());
    // Only the bindings asked about count.
    BindingNumbers some;
    for (std::uint32_t i : {1u, 2u, 3u, 7u}) some.push_back(i);
    // Rows 1 and 3 differ in case only, so they conflict here and no longer do when case is
    // ignored. Row 7 is alone with its IP, since rows 0 and 5 are not asked about.
    EXPECT_EQ(show(FindConflicts(table, some, true, MacCase::Exact)), (Shown{{{1, 3}, {1, 3}}}));
    EXPECT_THAT(show(FindConflicts(table, some, true, MacCase::Ignored)), ::testing::IsEmpty());

    const BindingNumbers first = FirstOfEqualBindings(table, all, MacCase::Ignored);
    // Each entry names the first binding equal to that row: row 3 points to 1, row 4 to 2 and row
    // 7 to 0; a row without an earlier equal points to itself.
    EXPECT_EQ(Numbers(first), (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 5, 6, 0}));
    BindingNumbers distinct;
    for (std::uint32_t i : {0u, 1u, 2u, 5u, 6u}) distinct.push_back(i);
    // An empty result means that no two bindings are equal, so a caller has to check for it before
    // looking up an entry.
    EXPECT_TRUE(FirstOfEqualBindings(table, distinct, MacCase::Ignored).empty());
}

// Addresses spread over every digit of the sort, many equal, some texts.
std::vector<Binding> RandomBindings(unsigned seed, size_t count) {
    // A fixed seed, so a failing list can be made again from the number in the trace.
    std::mt19937 random(seed);
    std::vector<Binding> bindings;
    for (size_t i = 0; i < count; ++i) {
        // About a third of the addresses are drawn from just 0 to 7, which gives many equal ones;
        // the others use all 32 bits.
        const std::uint32_t address = random() % 3 == 0 ? random() % 8 : random();
        std::string ip;
        for (int shift = 24; shift >= 0; shift -= 8) {
            ip += std::to_string(address >> shift & 255) + (shift ? "." : "");
        }
        // About one row in fifty gets a text that is no address: a name, or dotted numbers behind
        // an extra zero.
        if (random() % 50 == 0) ip = random() % 2 ? "host" : "0" + ip;
        // The first two differ only in case and the fifth only in its separators, so equal
        // addresses meet with nearly equal MACs.
        const char* const macs[] = {"00-1A-2B-3C-4D-5E", "00-1a-2b-3c-4d-5e", "FF-00-00-00-00-01",
                                    "00-1A-2B-3C-4D-5F", "00:1A:2B:3C:4D:5E", "ab-CD-ef-00-00-00"};
        bindings.push_back({Utf8ToUtf16(ip), Utf8ToUtf16(macs[random() % 6])});
    }
    return bindings;
}

TEST(IpAddressOrder, IsTheStableSortByTheAddress) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<Binding> bindings = RandomBindings(seed, 5000);
        std::vector<std::uint32_t> plain(bindings.size());
        for (std::uint32_t i = 0; i < plain.size(); ++i) plain[i] = i;
        // A text without an address gets 2^32, one more than the highest address 0xFFFFFFFF, and
        // so sorts behind all of them.
        const auto key = [&](std::uint32_t i) {
            const auto address = ParseIpv4(bindings[i].ip);
            return address ? std::uint64_t{*address} : std::uint64_t{1} << 32;
        };
        // It has to be the stable sort: rows with equal addresses, and all rows without one, must
        // keep the order of the list.
        std::stable_sort(plain.begin(), plain.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
        EXPECT_EQ(Numbers(IpAddressOrder(BindingTable(bindings))), plain);
    }
}

TEST(PortableListRanks, AreThoseOfAPlainSortOfTheLines) {
    // Two rows make the same line from different parts, the one with an empty MAC and the one
    // whose MAC ends in a blank. Ranks taken from the parts instead of the whole line would tell
    // them apart.
    const std::vector<Binding> fixture = {
        // Lines held as text that sort among, before and after the others.
        {u"10.0.0.1", u"00-1A-2B-3C-4D-5E"},
        {u"10.0.0.1", u"-----"},
        {u"10.0.0.10", u"00-1a-2b-3c-4d-5e"},
        {u"10.0.0.1", u"00-1a-2b-3c-4d-5e"},
        {u"", u""},
        {u"host", u"00-1A-2B-3C-4D-5E"},
        {u"10.0.0.2", u"00:1A"},
        {u"10.0.0.2", u"00-1A-2B-3C-4D-5E"},
        {u"9.0.0.1", u"AB-CD-EF-00-00-00"},
        {u"10.0.0.1 00-1A-2B-3C-4D-5E", u""},
        {u"10.0.0.1", u"00-1A-2B-3C-4D-5E "},
        {u"机房", u"00-1A-2B-3C-4D-5E"},
    };
    std::vector<std::vector<Binding>> lists = {fixture};
    for (unsigned seed = 1; seed <= 5; ++seed) lists.push_back(RandomBindings(seed, 2000));
    for (const std::vector<Binding>& bindings : lists) {
        SCOPED_TRACE(bindings.size());
        const BindingTable table(bindings);
        Lines lines;
        for (const Binding& b : bindings) lines.push_back(b.ip + u" " + b.mac);
        // The plain way works on the joined lines: first a rank for each row, then the list box's
        // order from those ranks. The table has to reach the same results without being given
        // these lines.
        const std::vector<size_t> plain = RankRows(lines, PortableListComparison);
        const BindingNumbers rank = PortableListRanks(table);
        // The four-iterator form also fails on different lengths, and it compares the two integer
        // types without a copy.
        EXPECT_TRUE(std::equal(rank.begin(), rank.end(), plain.begin(), plain.end()));
        const std::vector<size_t> plainOrder = OrderInSortedListBox(lines, plain);
        EXPECT_EQ(Numbers(ListBoxOrder(table, rank)),
                  std::vector<std::uint32_t>(plainOrder.begin(), plainOrder.end()));
        // The order made in one call must match the one made from separate ranks.
        EXPECT_EQ(Numbers(PortableListBoxOrder(table)),
                  std::vector<std::uint32_t>(plainOrder.begin(), plainOrder.end()));
    }
}

// The gateway's files take the equal bindings from the conflicts' grouping by
// IP: for every binding of an IP text that is no conflict, the same first as
// FirstOfEqualBindings; a conflict's bindings are their own.
TEST(FindConflicts, GivesTheFirstOfEqualBindingsFromTheSameGrouping) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        // Most IP texts with one MAC text (in either case), a few with another.
        std::mt19937 random(seed);
        std::vector<Binding> bindings;
        for (int n = 0; n < 5000; ++n) {
            // 700 addresses for 5000 rows make about seven rows for each IP.
            const unsigned address = random() % 700;
            char mac[18];
            std::snprintf(mac, sizeof mac,
                          random() % 2 ? "00-1A-2B-3C-%02X-%02X" : "00-1a-2b-3c-%02x-%02x",
                          address >> 8, random() % 40 == 0 ? 255 : address & 255);
            bindings.push_back({Utf8ToUtf16("10.0." + std::to_string(address >> 8) + "." +
                                            std::to_string(address & 255)),
                                Utf8ToUtf16(mac)});
        }
        const BindingTable table(bindings);
        const BindingNumbers all = AllBindings(table);
        // Filled by FindConflicts through its last argument, in the same pass that returns the
        // conflicts.
        BindingNumbers viaConflicts;
        const std::vector<BindingConflict> conflicts =
            FindConflicts(table, all, true, MacCase::Ignored, &viaConflicts);
        // Never empty here: with case ignored there are at most 700 * 2 = 1400 different bindings
        // for 5000 rows, so some are equal and first can be indexed below.
        const BindingNumbers first = FirstOfEqualBindings(table, all, MacCase::Ignored);
        // Ends the test on a wrong size, since the loop below indexes viaConflicts by row.
        ASSERT_EQ(viaConflicts.size(), table.size());
        std::vector<bool> inConflict(table.size(), false);
        for (const BindingConflict& c : conflicts) {
            for (std::uint32_t i : c.members) inConflict[i] = true;
        }
        for (std::uint32_t i = 0; i < table.size(); ++i) {
            // Inside a conflict a row stands for itself even if an equal one comes before it, so
            // the two results differ there on purpose. Elsewhere they must agree row by row.
            EXPECT_EQ(viaConflicts[i], inConflict[i] ? i : first[i]) << i;
        }
    }
}

}  // namespace
}  // namespace wksbind
