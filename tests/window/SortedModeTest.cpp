// The binding list's sorted mode: Sort and Unsort rebuild the list control.
#include <gtest/gtest.h>

#include "../logic/TestFiles.h"
#include "WindowTesting.h"

namespace wksbind::testing {
namespace {

// As text the address ending in 10 sorts before the one ending in 9, because '1' is less than '9'
// where they first differ. Numeric order would be the reverse, so this pair tells the two apart.
const char16_t kRow9[] = u"192.168.0.9 00-1A-2B-3C-4D-5E";
const char16_t kRow10[] = u"192.168.0.10 00-1A-2B-3C-4D-5F";

class SortedModeTest : public Form1Test {
  protected:
    // The control object stays the same while its window handle changes with each rebuild, so
    // tests ask for Handle() again after a switch.
    ui::TListBox& List() { return *Form().ListBox1; }
    void Fill(const Lines& rows) {
        for (const auto& row : rows) List().Add(row);
    }
    ScratchFolder folder_;
};

TEST_F(SortedModeTest, SortComparesRowsAsTextAndUnsortKeepsThePresentOrder) {
    OpenAndRead(folder_.Write(
        u"wks.ini",
        "[001A2B3C4D5E]\r\nIpAddr=192.168.0.9\r\n[001A2B3C4D5F]\r\nIpAddr=192.168.0.10\r\n"));
    EXPECT_EQ(List().Items(), (Lines{kRow9, kRow10}));
    Click(Form().Button3);
    EXPECT_TRUE(List().Sorted());
    EXPECT_EQ(List().Items(), (Lines{kRow10, kRow9}));
    // Unsorting does not bring the reading order back; only the new read below does.
    Click(Form().Button5);
    EXPECT_FALSE(List().Sorted());
    EXPECT_EQ(List().Items(), (Lines{kRow10, kRow9}));
    Click(Form().Button2);  // a new read with the mode off shows the reading order
    EXPECT_EQ(List().Items(), (Lines{kRow9, kRow10}));
}

// The section for AA-AA-AA-AA-AA-AA stands twice in the file, and both rows must appear and be
// counted, hence 4 records from three different addresses.
TEST_F(SortedModeTest, ReadWhileSortedFillsTheListInOrderAndCountsEveryRow) {
    Click(Form().Button3);  // on an empty list nothing shows
    EXPECT_EQ(List().Count(), 0);
    OpenAndRead(folder_.Write(
        u"wks.ini",
        "[CCCCCCCCCCCC]\r\nIpAddr=10.0.0.3\r\n[AAAAAAAAAAAA]\r\nIpAddr=10.0.0.1\r\n"
        "[BBBBBBBBBBBB]\r\nIpAddr=10.0.0.2\r\n[AAAAAAAAAAAA]\r\nIpAddr=10.0.0.1\r\n"));
    EXPECT_EQ(List().Items(),
              (Lines{u"10.0.0.1 AA-AA-AA-AA-AA-AA", u"10.0.0.1 AA-AA-AA-AA-AA-AA",
                     u"10.0.0.2 BB-BB-BB-BB-BB-BB", u"10.0.0.3 CC-CC-CC-CC-CC-CC"}));
    EXPECT_EQ(Form().Memo1->GetLines(), Lines{u"共读出4条记录"});
}

TEST_F(SortedModeTest, SelectionStaysAtItsPositionAndTheListKeepsTheFocus) {
    Fill({u"c", u"a", u"d", u"b"});
    List().SetItemIndex(2);  // "d"
    SetFocus(List().Handle());
    HWND before = List().Handle();
    // Called directly because a click on the button would take the focus away from the list first.
    List().SetSorted(true);              // as Sort does, while the list has the focus
    EXPECT_NE(List().Handle(), before);  // rebuilt
    EXPECT_NE(GetWindowLongW(List().Handle(), GWL_STYLE) & LBS_SORT, 0);
    EXPECT_EQ(List().Items(), (Lines{u"a", u"b", u"c", u"d"}));
    // The index is carried over, not the row: position 2 held "d" before sorting and holds "c"
    // after it.
    EXPECT_EQ(List().ItemIndex(), 2);  // now on "c"
    EXPECT_EQ(GetFocus(), List().Handle());
    EXPECT_EQ(SendMessageW(List().Handle(), LB_GETITEMHEIGHT, 0, 0), 13);

    Click(Form().Button5);  // the button has the focus now, and keeps it
    EXPECT_EQ(GetFocus(), Form().Button5->Handle());
    EXPECT_EQ(GetWindowLongW(List().Handle(), GWL_STYLE) & LBS_SORT, 0);
    EXPECT_EQ(List().Items(), (Lines{u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(List().ItemIndex(), 2);
    // New rows go to the end again.
    List().Add(u"0");
    // "0" would sort before "a", so finding it at index 4, behind the four old rows, shows that
    // sorting is really off.
    EXPECT_EQ(List().Item(4), u"0");
}

TEST_F(SortedModeTest, RebuiltListKeepsItsPlaceParentAndTabOrder) {
    Fill({u"b", u"a"});
    const RECT before = RectInParent(List().Handle());
    Click(Form().Button3);
    HWND list = List().Handle();
    EXPECT_EQ(GetParent(list), Form().GroupBox1->Handle());
    const RECT after = RectInParent(list);
    EXPECT_TRUE(EqualRect(&before, &after));
    // Tab order among sibling controls follows their z-order, so the new window has to stand
    // between the same two neighbours as the old one.
    EXPECT_EQ(GetWindow(list, GW_HWNDPREV), Form().Button2->Handle());
    EXPECT_EQ(GetWindow(list, GW_HWNDNEXT), Form().Button3->Handle());
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)), Form().Font());
}

TEST_F(SortedModeTest, FirstVisibleRowIsCarriedOver) {
    Lines rows;
    // The letters repeat after 26 rows, so sorting moves many of them. Index 20 is "row U" before
    // and "row G" after: A to F fill 0 to 17, three each, and G fills 18 to 20. What is kept is
    // the scroll position, not the row at the top.
    for (int i = 0; i < 60; ++i) rows.push_back(u"row " + std::u16string(1, u'A' + i % 26));
    Fill(rows);
    List().SetTopIndex(20);
    Click(Form().Button3);
    EXPECT_EQ(List().TopIndex(), 20);
}

TEST_F(SortedModeTest, SwitchingToThePresentModeChangesNothing) {
    Fill({u"b", u"a", u"c"});
    // An unchanged handle proves that the window was not rebuilt, which equal contents alone would
    // not show.
    HWND list = List().Handle();
    List().SetItemIndex(1);
    Click(Form().Button5);  // already off
    EXPECT_EQ(List().Handle(), list);
    EXPECT_EQ(List().ItemIndex(), 1);
    EXPECT_EQ(List().Items(), (Lines{u"b", u"a", u"c"}));
    Click(Form().Button3);
    list = List().Handle();
    List().SetItemIndex(0);
    Click(Form().Button3);  // twice: the second press finds the mode in force
    EXPECT_EQ(List().Handle(), list);
    EXPECT_EQ(List().ItemIndex(), 0);
    EXPECT_EQ(List().Items(), (Lines{u"a", u"b", u"c"}));
}

TEST_F(SortedModeTest, EmptyListCarriesNothingOver) {
    Click(Form().Button3);
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(List().ItemIndex(), LB_ERR);
    Click(Form().Button5);
    EXPECT_EQ(List().Count(), 0);
}

// The list is unsorted, so "first" means first in the present order. "192.168." still fits row 0,
// and only the final "1" moves the selection on to row 2.
TEST_F(SortedModeTest, TypingSelectsTheFirstRowStartingWithTheTypedPrefix) {
    Fill({u"192.168.0.9 A", u"10.0.0.1 B", u"192.168.1.5 C", u"172.16.0.1 D"});
    SetFocus(List().Handle());
    for (char16_t ch : std::u16string(u"192.168.1")) {
        SendMessageW(List().Handle(), WM_CHAR, ch, 1);
    }
    EXPECT_EQ(List().ItemIndex(), 2);
    // Waits past the delay so that the next key starts a new prefix. Were the old one kept, the
    // keys would make "192.168.117", which no row starts with.
    Sleep(ui::TypeAheadPrefix::kDelay + 100);
    SendMessageW(List().Handle(), WM_CHAR, u'1', 1);
    SendMessageW(List().Handle(), WM_CHAR, u'7', 1);
    EXPECT_EQ(List().ItemIndex(), 3);  // a fresh prefix "17"
}

// The delay runs from the previous key, not the first one: 1998 is 998 ms after the start but only
// 499 after the key before it, so the prefix still grows.
TEST(TypeAheadPrefix, GathersKeysAndStartsAfreshAfterTheDelay) {
    ui::TypeAheadPrefix prefix;
    EXPECT_EQ(prefix.Key(u'1', 1000), u"1");
    EXPECT_EQ(prefix.Key(u'9', 1499), u"19");
    EXPECT_EQ(prefix.Key(u'2', 1998), u"192");
    EXPECT_EQ(prefix.Key(u'1', 2498), u"1");  // exactly 500 ms later
    EXPECT_EQ(prefix.Key(u'0', 0xFFFFFFF0u), u"0");
    // Unsigned subtraction gives 0x10 - 0xFFFFFFF0 = 0x20, so only 32 ms have passed and the
    // prefix goes on.
    EXPECT_EQ(prefix.Key(u'1', 0x00000010u), u"01");  // across the tick counter's wrap
}

}  // namespace
}  // namespace wksbind::testing
