// The main window as it opens: frame, position, every control's place,
// caption, style and font, the initial states, and the keyboard.
#include <gtest/gtest.h>

#include "WindowTesting.h"

namespace wksbind::testing {
namespace {

// Compares the freshly opened main window with tables of expected values, then works it by
// keyboard and mouse. Most of the checks ask Windows itself for rectangles, style bits, fonts and
// menu states, so they see what was really created and not what the form's objects report. The
// rows of kControls are matched to live controls by name through FindComponent, with places
// counted from the parent's corner. The later tests send keys and messages to follow the tab
// order, the access keys, the selection rules of the text boxes and the closing of the window. The
// placement rule for the window also has a table test that needs no window.
struct ControlRow {
    const char16_t* name;
    const char16_t* parent;  // nullptr: the form
    const char16_t* className;
    RECT rect;  // left, top, right, bottom
    const char16_t* caption;
};

// The table gives width and height while RECT holds edges: Box(130, 8, 241, 21) becomes {130, 8,
// 371, 29}.
RECT Box(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

// Places are relative to the parent, so the controls inside GroupBox1 count from its corner. A
// group box is of the Windows class Button, and Memo1 is an Edit like the path box. Label1 is left
// out, since its size depends on its text and is measured in a test of its own.
const ControlRow kControls[] = {
    {u"Edit1", nullptr, u"Edit", Box(130, 8, 241, 21), u""},
    {u"Button1", nullptr, u"Button", Box(383, 8, 57, 25), u"打开(&O)"},
    {u"GroupBox1", nullptr, u"Button", Box(8, 40, 432, 289), u"读取MAC地址和IP地址"},
    {u"Button2", u"GroupBox1", u"Button", Box(11, 24, 410, 25), u"读取到下面列表中"},
    {u"ListBox1", u"GroupBox1", u"ListBox", Box(8, 56, 337, 225), u""},
    {u"Button3", u"GroupBox1", u"Button", Box(351, 56, 70, 25), u"排序"},
    {u"Button5", u"GroupBox1", u"Button", Box(351, 87, 70, 25), u"不排序"},
    {u"Button4", u"GroupBox1", u"Button", Box(351, 118, 70, 25), u"arp -s"},
    {u"Button6", u"GroupBox1", u"Button", Box(351, 151, 70, 25), u"飞鱼星格式"},
    {u"Button7", u"GroupBox1", u"Button", Box(351, 183, 70, 27), u"保存批处理"},
    {u"Button8", u"GroupBox1", u"Button", Box(351, 216, 70, 27), u"保存文本"},
    {u"Button9", u"GroupBox1", u"Button", Box(351, 249, 70, 27), u"捐助(&P)"},
    {u"Memo1", nullptr, u"Edit", Box(8, 336, 433, 175), u""},
};

// Takes copies, because it turns them to capitals in place. Only a to z are folded, which is
// enough for class names such as "Edit" and "EDIT".
bool CaseInsensitiveEqual(std::u16string a, std::u16string b) {
    for (auto* s : {&a, &b}) {
        for (char16_t& c : *s) c = (c >= u'a' && c <= u'z') ? c - 32 : c;
    }
    return a == b;
}

using LayoutTest = Form1Test;

TEST_F(LayoutTest, EveryControlStandsWhereTheFormDefinitionPutsIt) {
    for (const ControlRow& row : kControls) {
        SCOPED_TRACE(U8(row.name));
        ui::TControl* control = Form().FindComponent(row.name);
        // Stops at the first missing control, which would otherwise be used as a null pointer on
        // the next line.
        ASSERT_NE(control, nullptr);
        HWND hwnd = control->Handle();
        HWND parent = row.parent ? Form().FindComponent(row.parent)->Handle() : FormHandle();
        EXPECT_EQ(GetParent(hwnd), parent);
        EXPECT_TRUE(CaseInsensitiveEqual(ClassName(hwnd), row.className)) << U8(ClassName(hwnd));
        const RECT rect = RectInParent(hwnd);
        EXPECT_EQ(rect.left, row.rect.left);
        EXPECT_EQ(rect.top, row.rect.top);
        EXPECT_EQ(rect.right, row.rect.right);
        EXPECT_EQ(rect.bottom, row.rect.bottom);
        EXPECT_EQ(WindowText(hwnd), row.caption);
        EXPECT_TRUE(IsWindowVisible(hwnd));
    }
}

TEST_F(LayoutTest, EveryControlUsesTahomaElevenPixelsHigh) {
    for (const char16_t* name : {u"Label1", u"Edit1", u"Button1", u"GroupBox1", u"Button2",
                                 u"ListBox1", u"Button4", u"Button9", u"Memo1"}) {
        SCOPED_TRACE(U8(name));
        HWND hwnd = Form().FindComponent(name)->Handle();
        auto font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
        // WM_GETFONT answers null for a control that was given no font and draws with the system
        // font.
        ASSERT_NE(font, nullptr);
        LOGFONTW logFont{};
        GetObjectW(font, sizeof logFont, &logFont);
        // A negative height asks for characters 11 pixels high; a positive one would mean the
        // whole cell, with its internal leading.
        EXPECT_EQ(logFont.lfHeight, -11);
        EXPECT_STREQ(logFont.lfFaceName, L"Tahoma");
        EXPECT_EQ(logFont.lfCharSet, DEFAULT_CHARSET);
        EXPECT_EQ(logFont.lfWeight, FW_NORMAL);
        EXPECT_FALSE(logFont.lfItalic || logFont.lfUnderline || logFont.lfStrikeOut);
    }
}

TEST_F(LayoutTest, LabelFitsItsCaptionLeftOfThePathBox) {
    HWND label = Form().Label1->Handle();
    EXPECT_EQ(WindowText(label), u"打开配置文件wks.ini:");
    EXPECT_EQ(GetParent(label), FormHandle());
    const RECT rect = RectInParent(label);
    EXPECT_EQ(rect.left, 8);
    EXPECT_EQ(rect.top, 11);

    HDC dc = GetDC(label);
    // A fresh device context holds the system font, so without this the text would be measured in
    // the wrong one.
    SelectObject(dc, Form().Font());
    SIZE extent{};
    // 14 is the length of the caption in UTF-16 units: 6 Chinese characters and the 8 of
    // "wks.ini:".
    GetTextExtentPoint32W(dc, L"打开配置文件wks.ini:", 14, &extent);
    ReleaseDC(label, dc);
    EXPECT_EQ(rect.right - rect.left, extent.cx);
    EXPECT_EQ(rect.bottom - rect.top, extent.cy);
    EXPECT_EQ(GetWindowLongW(label, GWL_STYLE) & WS_TABSTOP, 0);
}

TEST_F(LayoutTest, WindowHasAFixedFrameMinimiseOnlyAndItsOwnTaskbarButton) {
    HWND form = FormHandle();
    EXPECT_EQ(WindowText(form), u"读取锐起无盘配置文件中的MAC地址和IP地址");
    RECT client;
    GetClientRect(form, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    EXPECT_EQ(client.right, 448);
    EXPECT_EQ(client.bottom, 519);

    const LONG style = GetWindowLongW(form, GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    // WS_CAPTION consists of two bits, one of which is WS_BORDER. Comparing with the whole value
    // keeps a mere border from passing as a title bar.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    HMENU systemMenu = GetSystemMenu(form, FALSE);
    // GetMenuState gives 0xFFFFFFFF for an item that does not exist, so Maximise and Size must be
    // gone from the menu and not just greyed.
    EXPECT_EQ(GetMenuState(systemMenu, SC_MAXIMIZE, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuState(systemMenu, SC_SIZE, MF_BYCOMMAND), 0xFFFFFFFFu);

    // The taskbar shows the window itself; the application's window stays hidden.
    EXPECT_NE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(GetWindow(form, GW_OWNER), nullptr);
    EXPECT_FALSE(IsWindowVisible(app_->Handle()));
    // Windows expects a system colour in a window class as its index plus 1.
    EXPECT_EQ(GetClassLongPtrW(form, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);

    ShowWindow(form, SW_MINIMIZE);
    PumpMessages();
    EXPECT_TRUE(IsIconic(form));
    ShowWindow(form, SW_RESTORE);
    PumpMessages();
    EXPECT_FALSE(IsIconic(form));
}

TEST_F(LayoutTest, WindowCarriesTheApplicationIconInBothSizes) {
    for (auto [which, size] : {std::pair{ICON_BIG, 32}, std::pair{ICON_SMALL, 16}}) {
        SCOPED_TRACE(size);
        auto icon = reinterpret_cast<HICON>(SendMessageW(FormHandle(), WM_GETICON, which, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
        // GetIconInfo makes new copies of both bitmaps, and the caller has to delete them.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

TEST_F(LayoutTest, WindowStandsCentredOnTheWorkArea) {
    RECT workArea;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT window;
    GetWindowRect(FormHandle(), &window);
    const SIZE size{window.right - window.left, window.bottom - window.top};
    // The corner of the virtual screen is that of the whole desktop over all monitors, and it may
    // be negative.
    const POINT expected = ui::CentredOrigin(
        workArea, size, {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)});
    EXPECT_EQ(window.left, expected.x);
    EXPECT_EQ(window.top, expected.y);
    // Worked out by hand, without CentredOrigin, so that a mistake in that function cannot hide
    // behind the comparison above.
    EXPECT_EQ(window.left, (workArea.right - workArea.left - size.cx) / 2);
}

TEST(CentredOrigin, HalvesTheRoomCountedFromTheScreenCornerNeverBeyondTheDesktop) {
    // The origin is half the room left over: (1024 - 454) / 2 = 285 and (768 - 548) / 2 = 110.
    // With a taskbar of 100 on the left, (924 - 424) / 2 = 250 is not moved on by the 100. An
    // oversized window gives (400 - 454) / 2 = -27, which is raised to 0 when the desktop starts
    // at 0 but kept when it starts at -1280.
    struct Case {
        RECT workArea;
        SIZE size;
        POINT desktop;
        POINT expected;
    } cases[] = {
        {{0, 0, 1024, 768}, {454, 548}, {0, 0}, {285, 110}},
        {{0, 0, 1024, 768}, {455, 549}, {0, 0}, {284, 109}},  // halves round down
        // A taskbar on the left: the room is counted from the screen's edge,
        // not from the work area's.
        {{100, 0, 1024, 768}, {424, 568}, {0, 0}, {250, 100}},
        {{0, 40, 1024, 768}, {424, 568}, {0, 0}, {300, 80}},
        // A window larger than the work area stops at the desktop's corner.
        {{0, 0, 400, 300}, {454, 548}, {0, 0}, {0, 0}},
        {{0, 0, 400, 300}, {454, 548}, {-1280, -200}, {-27, -124}},
    };
    for (const Case& c : cases) {
        const POINT origin = ui::CentredOrigin(c.workArea, c.size, c.desktop);
        EXPECT_EQ(origin.x, c.expected.x) << c.workArea.left << "," << c.size.cx;
        EXPECT_EQ(origin.y, c.expected.y) << c.workArea.top << "," << c.size.cy;
    }
}

TEST_F(LayoutTest, ControlsStartInTheirInitialStates) {
    TForm1& form = Form();
    EXPECT_EQ(form.Edit1->Text(), u"");
    EXPECT_EQ(form.ListBox1->Count(), 0);
    // LB_ERR is what a list answers when no row is selected.
    EXPECT_EQ(form.ListBox1->ItemIndex(), LB_ERR);
    EXPECT_FALSE(form.ListBox1->Sorted());
    EXPECT_EQ(form.Memo1->Text(), u"");
    EXPECT_EQ(GetFocus(), form.Edit1->Handle());

    EXPECT_FALSE(form.Button2->Enabled());
    for (ui::TButton* button : {form.Button1, form.Button3, form.Button4, form.Button5,
                                form.Button6, form.Button7, form.Button8, form.Button9}) {
        SCOPED_TRACE(U8(button->Text()));
        EXPECT_TRUE(button->Enabled());
        const LONG style = GetWindowLongW(button->Handle(), GWL_STYLE);
        EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);  // none is the default button
        // True for Button4 and false for the seven others, so a stray multi-line style fails as
        // well as a missing one.
        EXPECT_EQ((style & BS_MULTILINE) != 0, button == form.Button4);
    }
}

TEST_F(LayoutTest, ControlStylesMatchTheirSettings) {
    const LONG edit = GetWindowLongW(Form().Edit1->Handle(), GWL_STYLE);
    EXPECT_NE(edit & ES_READONLY, 0);
    EXPECT_NE(edit & ES_AUTOHSCROLL, 0);
    EXPECT_EQ(edit & ES_MULTILINE, 0);

    HWND list = Form().ListBox1->Handle();
    const LONG listStyle = GetWindowLongW(list, GWL_STYLE);
    // Without this style Windows shrinks a list to a whole number of rows, and its height would no
    // longer be the 225 of the table.
    EXPECT_NE(listStyle & LBS_NOINTEGRALHEIGHT, 0);
    EXPECT_EQ(listStyle & (LBS_SORT | LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE | LBS_MULTIPLESEL |
                           LBS_EXTENDEDSEL | LBS_MULTICOLUMN),
              0);
    EXPECT_EQ(listStyle & WS_HSCROLL, 0);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 13);

    const LONG memo = GetWindowLongW(Form().Memo1->Handle(), GWL_STYLE);
    EXPECT_NE(memo & ES_MULTILINE, 0);
    EXPECT_NE(memo & ES_READONLY, 0);
    EXPECT_NE(memo & WS_VSCROLL, 0);
    EXPECT_EQ(memo & (WS_HSCROLL | ES_AUTOHSCROLL), 0);  // wraps at the right edge
    // The limit is unsigned: "none" is 0xFFFFFFFF, which a 32-bit LRESULT holds as -1.
    EXPECT_GT(static_cast<DWORD>(SendMessageW(Form().Memo1->Handle(), EM_GETLIMITTEXT, 0, 0)),
              0x10000u);

    EXPECT_EQ(GetWindowLongW(Form().GroupBox1->Handle(), GWL_STYLE) & WS_TABSTOP, 0);
}

TEST_F(LayoutTest, ListKeepsItsHeightAndRowsWiderThanItDoNotScrollSideways) {
    HWND list = Form().ListBox1->Handle();
    // 40 rows of 13 pixels need 520, far more than the height of 225, so the vertical scroll bar
    // must appear. The 70 characters in each row test the width.
    for (int i = 0; i < 40; ++i) Form().ListBox1->Add(u"192.168.0." + std::u16string(60, u'x'));
    RECT rect;
    GetWindowRect(list, &rect);
    EXPECT_EQ(rect.bottom - rect.top, 225);
    EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
    SCROLLINFO info{};
    // GetScrollInfo fails unless the size of the structure is filled in first.
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    EXPECT_TRUE(GetScrollInfo(list, SB_VERT, &info));
    EXPECT_EQ(SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0), 0);
}

TEST_F(LayoutTest, TabAndShiftTabWalkTheControlsInTabOrder) {
    TForm1& f = Form();
    // Edit1 stands at both ends, so the walk also checks that the order closes into a ring in both
    // directions. Button2 is missing because it is disabled and Tab passes over it.
    const std::vector<HWND> withoutButton2 = {
        f.Edit1->Handle(),   f.Button1->Handle(), f.ListBox1->Handle(), f.Button3->Handle(),
        f.Button5->Handle(), f.Button4->Handle(), f.Button6->Handle(),  f.Button7->Handle(),
        f.Button8->Handle(), f.Button9->Handle(), f.Memo1->Handle(),    f.Edit1->Handle()};
    ASSERT_EQ(GetFocus(), f.Edit1->Handle());
    for (size_t i = 1; i < withoutButton2.size(); ++i) {
        PressKey(VK_TAB);
        EXPECT_EQ(GetFocus(), withoutButton2[i]) << "after Tab number " << i;
    }
    // The condition compares and then decrements, so the body sees 10 down to 0. An unsigned index
    // could not be tested with i >= 0, which is true for every value.
    for (size_t i = withoutButton2.size() - 1; i-- > 0;) {
        PressKey(VK_TAB, /*shift=*/true);
        EXPECT_EQ(GetFocus(), withoutButton2[i]) << "after Shift+Tab to position " << i;
    }

    f.Button2->SetEnabled(true);  // enabled, it takes its place after Button1
    SetFocus(f.Button1->Handle());
    PressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), f.Button2->Handle());
    PressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), f.ListBox1->Handle());
}

TEST_F(LayoutTest, PathBoxSelectsItsWholeTextOnKeyboardFocusButNotOnAClick) {
    TForm1& f = Form();
    f.Edit1->SetText(u"C:\\wks\\wks.ini");
    // Memo1 is last in the tab order, so the Tab below wraps round to Edit1 and brings the focus
    // there by keyboard.
    SetFocus(f.Memo1->Handle());
    PressKey(VK_TAB);  // Memo1 -> Edit1
    ASSERT_EQ(GetFocus(), f.Edit1->Handle());
    DWORD start = 0, end = 0;
    SendMessageW(f.Edit1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    // "C:\wks\wks.ini" has 14 characters, so the whole text is selected.
    EXPECT_EQ(end, 14u);

    // The focus is taken away and the selection removed, so that the click has to bring the focus
    // back itself, and a selection found afterwards could only come from that.
    SetFocus(f.Button1->Handle());
    SendMessageW(f.Edit1->Handle(), EM_SETSEL, 0, 0);
    SendMessageW(f.Edit1->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 5));
    SendMessageW(f.Edit1->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(30, 5));
    ASSERT_EQ(GetFocus(), f.Edit1->Handle());
    SendMessageW(f.Edit1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, end);

    // Typing changes nothing: the box is read-only.
    SendMessageW(f.Edit1->Handle(), WM_CHAR, 'x', 1);
    EXPECT_EQ(f.Edit1->Text(), u"C:\\wks\\wks.ini");
}

// Stands in for ShellExecuteW: counts the donation pages opened.
int donations = 0;
// Returns 42 because ShellExecute signals success by a value above 32.
HINSTANCE CALLBACK CountDonation(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
    ++donations;
    return reinterpret_cast<HINSTANCE>(42);
}

TEST_F(LayoutTest, AltOPressesOpenAndAltPPressesDonate) {
    donations = 0;
    Form().ShellExecute = CountDonation;
    {
        // The answerer lives only for the Open dialog; Alt+P below must need no answer.
        DialogAnswerer answerer(FormHandle(), {Answer::Cancel()});
        PressAlt(u'o');
        ASSERT_EQ(answerer.Seen().size(), 1u);
        EXPECT_EQ(answerer.Seen()[0].caption, u"打开锐起配置文件WKS.INI");
    }
    PressAlt(u'p');
    EXPECT_EQ(donations, 1);
}

TEST_F(LayoutTest, EnterAndSpacePressTheFocusedButton) {
    donations = 0;
    Form().ShellExecute = CountDonation;
    SetFocus(Form().Button9->Handle());
    PressKey(VK_RETURN);
    EXPECT_EQ(donations, 1);
    // A button goes down when Space is pressed and fires when it is released, so both messages are
    // needed for the count to reach 2.
    SendMessageW(Form().Button9->Handle(), WM_KEYDOWN, VK_SPACE, 0);
    SendMessageW(Form().Button9->Handle(), WM_KEYUP, VK_SPACE, 0);
    PumpMessages();
    EXPECT_EQ(donations, 2);
}

TEST_F(LayoutTest, EscapeAndEnterInTheOutputTextLeaveTheWindowOpen) {
    Form().Memo1->SetLines({u"line"});
    SetFocus(Form().Memo1->Handle());
    // Neither key may close the window, change the text or move the focus away from it.
    PressKey(VK_ESCAPE);
    PressKey(VK_RETURN);
    EXPECT_TRUE(IsWindow(FormHandle()));
    EXPECT_EQ(Form().Memo1->GetLines(), Lines{u"line"});
    EXPECT_EQ(GetFocus(), Form().Memo1->Handle());
}

TEST_F(LayoutTest, TabInTheOutputTextMovesOnAndSelectsNothing) {
    Form().Memo1->SetLines({u"one", u"two"});
    SetFocus(Form().Button9->Handle());
    PressKey(VK_TAB);
    ASSERT_EQ(GetFocus(), Form().Memo1->Handle());
    DWORD start = 0, end = 0;
    SendMessageW(Form().Memo1->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    // Equal ends mean a bare caret: arriving by Tab does not select the text here, unlike in the
    // path box.
    EXPECT_EQ(start, end);
    // Tab leaves the multi-line box instead of being taken as a character of the text.
    PressKey(VK_TAB);
    EXPECT_EQ(GetFocus(), Form().Edit1->Handle());
    EXPECT_EQ(Form().Memo1->GetLines(), (Lines{u"one", u"two"}));
}

TEST_F(LayoutTest, LongLinesWrapOnScreenButStayWholeInTheOutputText) {
    const std::u16string longLine(300, u'8');
    Form().Memo1->SetLines({longLine, u"end"});
    // EM_GETLINECOUNT counts lines as wrapped on screen, so the 300 digits alone fill several.
    // GetLines must still give back the two lines that were set.
    EXPECT_GT(SendMessageW(Form().Memo1->Handle(), EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(Form().Memo1->GetLines(), (Lines{longLine, u"end"}));
}

TEST_F(LayoutTest, ClosingEndsTheLoopAtOnceWithExitCodeZero) {
    Form().ListBox1->Add(u"192.168.0.9 00-1A-2B-3C-4D-5E");
    Form().Memo1->SetLines({u"共读出1条记录"});
    // Posted and not sent, so that it waits in the queue until Run takes it up; a sent message
    // would close the window before the loop starts.
    PostMessageW(FormHandle(), WM_CLOSE, 0, 0);
    // Has no answers to give and only watches: rows and unsaved text must not bring up a question
    // on closing.
    DialogAnswerer answerer(FormHandle(), {});
    EXPECT_EQ(app_->Run(), 0);
    // The form object outlives its window, and its handle is null once the window is gone.
    EXPECT_EQ(Form().Handle(), nullptr);
    EXPECT_TRUE(answerer.Seen().empty());
}

}  // namespace
}  // namespace wksbind::testing
