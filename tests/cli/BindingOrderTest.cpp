/*
 * Checks two orders for binding lines: by IP address as a number, and as a sorted list box would
 * show them. The list box order is compared with a simulation that inserts line by line and, on
 * Windows, with a real list box. Lines that differ in letter case alone compare equal but look
 * different, so they reveal where ties land. The random lines come from fixed seeds, so a failing
 * case can be repeated.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "../logic/TestFiles.h"
#include "cli/BindingOrder.h"
#include "logic/Utf.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace wksbind::cli {
namespace {

using wksbind::testing::ShowLines;

// Undoes the joining of IP and MAC text by cutting at the first blank, so each line must hold one.
// A line that begins with a blank gives an empty IP text. Entry i belongs to line i.
std::vector<Binding> Parts(const Lines& lines) {
    std::vector<Binding> parts;
    for (const auto& line : lines) {
        const size_t blank = line.find(u' ');
        parts.push_back({line.substr(0, blank), line.substr(blank + 1)});
    }
    return parts;
}

TEST(SortByIpAddress, OrdersByTheAddressAsANumberAndPutsTheRestLast) {
    const Lines lines = {
        u"192.168.0.11 00-00-00-00-00-01",  u"host 00-00-00-00-00-02",
        u"192.168.0.2 00-00-00-00-00-03",   u"10.0.0.1 00-00-00-00-00-04",
        u"192.168.0.2 00-00-00-00-00-05",   u"01.2.3.4 00-00-00-00-00-06",
        u"9.255.255.255 00-00-00-00-00-07", u" 00-00-00-00-00-08",
    };
    EXPECT_THAT(
        ShowLines(SortByIpAddress(lines, Parts(lines))),
        ::testing::ElementsAre("9.255.255.255 00-00-00-00-00-07", "10.0.0.1 00-00-00-00-00-04",
                               "192.168.0.2 00-00-00-00-00-03", "192.168.0.2 00-00-00-00-00-05",
                               "192.168.0.11 00-00-00-00-00-01", "host 00-00-00-00-00-02",
                               "01.2.3.4 00-00-00-00-00-06", " 00-00-00-00-00-08"));
}

// Reduces a comparison's result to -1, 0 or 1, since its sign is what counts and not its size: -7
// gives 0 - 1 = -1.
int Sign(int n) {
    return (n > 0) - (n < 0);
}

// Plain character codes would fail here: "_" (5F) lies above "0" (30), and "Z" (5A) below "a"
// (61), yet the table wants the opposite in both cases.
TEST(PortableListComparison, BlanksAndPunctuationThenDigitsThenLettersIgnoringCase) {
    const struct {
        std::u16string a, b;
        int sign;
    } cases[] = {
        {u"192.168.0.1 00-1A", u"192.168.0.10 00-1A", -1},
        {u"192.168.0.2 00", u"192.168.0.11 00", 1},  // text order, not numbers
        {u"10.0.0.1 00-1a-2b", u"10.0.0.1 00-1A-2B", 0},
        {u"10.0.0.1 00-1a-2c", u"10.0.0.1 00-1A-2B", 1},
        {u"_x", u"0x", -1},
        {u"9", u"a", -1},
        {u"Z", u"a", 1},
        {u"z", u"中", -1},
        {u"", u" ", -1},
        {u"a", u"ab", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.a) + " vs " + Utf16ToUtf8(c.b));
        EXPECT_EQ(Sign(PortableListComparison(c.a, c.b)), c.sign);
        // Swapping the texts must turn the sign round, and equal texts must stay equal.
        EXPECT_EQ(Sign(PortableListComparison(c.b, c.a)), -c.sign);
    }
}

// The list box itself, played out: each line goes where the binary search
// over the lines added so far finds an equal one, else where it ends.
Lines AddOneByOne(const Lines& lines, const TextComparison& compare) {
    Lines box;
    for (const auto& line : lines) {
        // The bounds are signed because high is -1 for an empty box and can drop to -1 during the
        // search. A negative at means that no equal line was found.
        long long low = 0, high = static_cast<long long>(box.size()) - 1, at = -1;
        while (low <= high && at < 0) {
            const long long probe = (low + high) / 2;
            const int result = compare(box[static_cast<size_t>(probe)], line);
            if (result == 0)
                at = probe;
            else if (result > 0)
                high = probe - 1;
            else
                low = probe + 1;
        }
        // An equal line is pushed down by the new one. With three equal lines in the box the first
        // probe is (0 + 2) / 2 = 1, so a fourth lands in second place, neither first nor last;
        // ties therefore depend on the size of the box.
        box.insert(box.begin() + (at < 0 ? low : at), line);
    }
    return box;
}

Lines RandomLinesDifferingInCase(unsigned seed, size_t count) {
    std::mt19937 random(seed);
    const std::u16string spellings[] = {u"10.0.0.1 aa", u"10.0.0.1 AA", u"10.0.0.1 Aa",
                                        u"10.0.0.2 bb", u"10.0.0.2 BB", u"10.0.0.10 cc",
                                        u"9.9.9.9 dd"};
    Lines lines;
    // The 7 must match the number of spellings above.
    for (size_t i = 0; i < count; ++i) lines.push_back(spellings[random() % 7]);
    return lines;
}

// The sizes run from 7 to 280 lines, so searches of many depths meet ties. The texts shown keep
// letter case, so a tie put in the wrong place fails although the comparison calls the lines
// equal.
TEST(SortAsListBox, PutsEqualLinesWhereTheListBoxPutsThem) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const Lines lines = RandomLinesDifferingInCase(seed, seed * 7);
        EXPECT_EQ(ShowLines(SortAsListBox(lines, PortableListComparison)),
                  ShowLines(AddOneByOne(lines, PortableListComparison)));
    }
    EXPECT_TRUE(SortAsListBox({}, PortableListComparison).empty());
}

#ifdef _WIN32
// A real list box with LBS_SORT, filled with LB_ADDSTRING as the window fills it.
Lines ThroughSortedListBox(const Lines& lines) {
    // The window is not made visible. LBS_SORT makes LB_ADDSTRING choose each line's place itself.
    const HWND box =
        CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | LBS_SORT | LBS_HASSTRINGS, 0, 0, 100, 100,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(box, nullptr);
    for (const auto& line : lines) {
        SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    Lines items;
    const int count = static_cast<int>(SendMessageW(box, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // The length leaves out the closing null that LB_GETTEXT also writes; that one goes into
        // the terminator's place behind the string's characters.
        std::u16string item(static_cast<size_t>(SendMessageW(box, LB_GETTEXTLEN, i, 0)), u'\0');
        SendMessageW(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        items.push_back(item);
    }
    DestroyWindow(box);
    return items;
}

// No comparison is passed here, so SortAsListBox is tested with its default one.
TEST(SortAsListBox, GivesTheOrderOfASortedListBox) {
    Lines typical = {u"192.168.0.11 00-1A-2B-3C-4D-5E",
                     u"192.168.0.2 00-1A-2B-3C-4D-5F",
                     u"192.168.0.2 00-1a-2b-3c-4d-5f",
                     u"10.0.0.1 ",
                     u" 10.0.0.1 -----",
                     u"192.168.0.100 AB-C----BC",
                     u"192.168.0.10 00-1A-2B-3C-4D-6F",
                     u"172.16.0.1 00-1A-2B-3C-4D-E]",
                     u"10.0.0.1&x 00-1A-2B-3C-4D-5E",
                     u"机房 00-1A-2B-3C-4D-5E"};
    EXPECT_EQ(ShowLines(SortAsListBox(typical)), ShowLines(ThroughSortedListBox(typical)));
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        const Lines lines = RandomLinesDifferingInCase(seed, 60);
        EXPECT_EQ(ShowLines(SortAsListBox(lines)), ShowLines(ThroughSortedListBox(lines)));
    }
}

// The portable order agrees with the system's on lines made of addresses and
// MAC texts, blanks, digits, dots, hyphens and hexadecimal letters.
TEST(PortableListComparison, AgreesWithTheSystemOnBindingLines) {
    const Lines lines = {u"192.168.0.11 00-1A-2B-3C-4D-5E",
                         u"192.168.0.1 00-1A-2B-3C-4D-5E",
                         u"192.168.0.1 00-1a-2b-3c-4d-5f",
                         u"192.168.0.100 00-1A-2B-3C-4D-5E",
                         u"192.168.0.2 FF-1A-2B-3C-4D-5E",
                         u"192.168.1.2 00-1A-2B-3C-4D-5E",
                         u"10.0.0.1 ",
                         u"10.0.0.1 -----",
                         u"19.0.0.1 00-00-00-00-00-00",
                         u"9.0.0.1 AB-CD-EF-00-00-00"};
    // Every line meets every line, itself included, so both directions of each pair are compared.
    for (const auto& a : lines) {
        for (const auto& b : lines) {
            SCOPED_TRACE(Utf16ToUtf8(a) + " vs " + Utf16ToUtf8(b));
            EXPECT_EQ(Sign(PortableListComparison(a, b)), Sign(CompareListText(a, b)));
        }
    }
}
#endif

}  // namespace
}  // namespace wksbind::cli
