// Rows placed in a sorted list all at once stand exactly where the list box
// puts them when it sorts each added row itself.
#include <gtest/gtest.h>

#include <random>

#include "../logic/TestFiles.h"
#include "WindowTesting.h"
#include "window/ListSortOrder.h"

namespace wksbind::testing {
namespace {

// A bare list box with LBS_SORT, filled with LB_ADDSTRING one row at a time.
Lines ThroughSortedListBox(const Lines& rows) {
    const HWND box =
        CreateWindowExW(0, L"LISTBOX", L"", WS_POPUP | LBS_SORT | LBS_HASSTRINGS, 0, 0, 100, 100,
                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(box, nullptr);
    for (const auto& row : rows) {
        SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
    Lines items;
    const int count = static_cast<int>(SendMessageW(box, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::u16string item(static_cast<size_t>(SendMessageW(box, LB_GETTEXTLEN, i, 0)), u'\0');
        SendMessageW(box, LB_GETTEXT, i, reinterpret_cast<LPARAM>(item.data()));
        items.push_back(item);
    }
    DestroyWindow(box);
    return items;
}

// `count` rows drawn from `spellings`, many of which compare equal.
Lines RandomRows(unsigned seed, size_t count, const Lines& spellings) {
    std::mt19937 random(seed);
    Lines rows;
    for (size_t i = 0; i < count; ++i) rows.push_back(spellings[random() % spellings.size()]);
    return rows;
}

const Lines kDifferingInCase = {u"10.0.0.1 aa-bb", u"10.0.0.1 AA-BB", u"10.0.0.1 Aa-bB",
                                u"10.0.0.2 bb",    u"10.0.0.2 BB",    u"10.0.0.10 cc",
                                u"9.9.9.9 dd",     u"9.9.9.9 DD"};
const Lines kChinese = {u"机房 00-1A-2B-3C-4D-5E",
                        u"一楼 00-1A-2B-3C-4D-5E",
                        u"二楼 00-1a-2b-3c-4d-5e",
                        u"二楼 00-1A-2B-3C-4D-5E",
                        u"三楼 00-1A-2B-3C-4D-5F",
                        u"10.0.0.1 机房",
                        u"10.0.0.1 ",
                        u"Ａ全角 00",
                        u"ａ全角 00",
                        u"机房 00-1A-2B-3C-4D-5e"};

struct OrderCase {
    const char* name;
    Lines rows;
};

std::vector<OrderCase> OrderCases() {
    std::vector<OrderCase> cases = {
        {"BindingLines",
         {u"192.168.0.11 00-1A-2B-3C-4D-5E", u"192.168.0.2 00-1A-2B-3C-4D-5F",
          u"192.168.0.2 00-1a-2b-3c-4d-5f", u"10.0.0.1 ", u" 10.0.0.1 -----", u"",
          u"192.168.0.100 AB-C----BC", u"192.168.0.10 00-1A-2B-3C-4D-6F",
          u"172.16.0.1 00-1A-2B-3C-4D-E]", u"10.0.0.1&x 00-1A-2B-3C-4D-5E", u"co-op 00", u"coop 00",
          u"192.168.0.2 00-1A-2B-3C-4D-5F"}},
        {"OneRow", {u"10.0.0.1 AA"}},
        {"SameTextOnly", Lines(50, u"10.0.0.1 00-1A-2B-3C-4D-5E")},
        {"Chinese", kChinese},
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        cases.push_back({"DifferingInCase", RandomRows(seed, seed * 23, kDifferingInCase)});
        cases.push_back({"ChineseAndCase", RandomRows(seed, seed * 17, kChinese)});
    }
    return cases;
}

TEST(ListSortOrder, IsTheOrderOfTheListBoxItself) {
    const LCID locale = GetUserDefaultLCID();
    for (const OrderCase& c : OrderCases()) {
        SCOPED_TRACE(::testing::Message() << c.name << ", " << c.rows.size() << " rows");
        const auto order = ui::ListSortOrder(c.rows, locale);
        ASSERT_TRUE(order.has_value());  // worked out here, not left to the box
        Lines placed;
        for (size_t row : *order) placed.push_back(c.rows[row]);
        EXPECT_EQ(ShowLines(placed), ShowLines(ThroughSortedListBox(c.rows)));
    }
}

class SortedFillTest : public Form1Test {
  protected:
    ui::TListBox& List() { return *Form().ListBox1; }
};

// The window's own paths: a Read in sorted mode, and Sort on a full list
// (which adds the rows back in their present order), each against the box.
TEST_F(SortedFillTest, ReadAndSortGiveTheOrderOfTheListBoxItself) {
    for (const OrderCase& c : OrderCases()) {
        SCOPED_TRACE(c.name);
        const Lines expected = ThroughSortedListBox(c.rows);
        List().SetSorted(false);
        List().Clear();
        List().AddAll(c.rows);
        EXPECT_EQ(ShowLines(List().Items()), ShowLines(c.rows));
        Click(Form().Button3);
        EXPECT_NE(GetWindowLongW(List().Handle(), GWL_STYLE) & LBS_SORT, 0);
        EXPECT_EQ(ShowLines(List().Items()), ShowLines(expected));

        List().Clear();
        List().AddAll(c.rows);  // as Read does while the mode is on
        EXPECT_EQ(ShowLines(List().Items()), ShowLines(expected));
        // A later row still goes where the box itself puts it.
        List().Add(u"10.0.0.1 aA-Bb");
        Lines more = c.rows;
        more.push_back(u"10.0.0.1 aA-Bb");
        EXPECT_EQ(ShowLines(List().Items()), ShowLines(ThroughSortedListBox(more)));
    }
}

// Rows added to a sorted list that already holds some are sorted in by the
// box, one by one.
TEST_F(SortedFillTest, AddingToAFilledSortedListSortsEachRowIn) {
    Click(Form().Button3);
    List().Add(u"10.0.0.5 EE");
    List().AddAll({u"10.0.0.9 aa", u"10.0.0.1 BB", u"10.0.0.5 ee"});
    EXPECT_EQ(ShowLines(List().Items()),
              ShowLines(ThroughSortedListBox(
                  {u"10.0.0.5 EE", u"10.0.0.9 aa", u"10.0.0.1 BB", u"10.0.0.5 ee"})));
}

}  // namespace
}  // namespace wksbind::testing
