// The keyboard focus: where it goes when a command disables the focused
// button, how it comes back when the window is active again, and the frame
// of the default button, which only the focused button shows.
#include <gtest/gtest.h>

#include "../logic/TestFiles.h"
#include "WindowTesting.h"

namespace wksbind::testing {
namespace {

// Checks where the keyboard focus stands, and which button wears the default frame, after keys,
// clicks, reads, dialogs and changes of activation. Tables of small functions describe the
// situations, and the fixture opens its helpers to them. The frame check compares two lists of
// captions: Framed reads the style bits of the buttons, while FramedForTheFocus works out from
// GetFocus what they ought to be. Some tables are crossed with each other, but the table of moves
// is one running sequence in which each entry starts from the focus left by the one before.
const char kTwoWorkstations[] =
    "[001A2B3C4D5E]\r\nIpAddr=192.168.0.9\r\n[001A2B3C4D5F]\r\nIpAddr=192.168.0.10\r\n";

// The using lines make the base members public, because the lambdas in the tables lie outside the
// class and reach the fixture only through a FocusTest reference.
class FocusTest : public Form1Test {
  public:
    using Form1Test::Click;
    using Form1Test::Form;
    using Form1Test::FormHandle;

    // Button5 stands before Button4, as in the tab order. Framed reports captions in this order.
    std::vector<ui::TButton*> Buttons() {
        TForm1& f = Form();
        return {f.Button1, f.Button2, f.Button3, f.Button5, f.Button4,
                f.Button6, f.Button7, f.Button8, f.Button9};
    }

    // The buttons that show the default frame, by caption.
    std::vector<std::u16string> Framed() {
        std::vector<std::u16string> framed;
        for (ui::TButton* button : Buttons()) {
            const LONG style = GetWindowLongW(button->Handle(), GWL_STYLE);
            // The button type is a number in the low bits and not a flag. Testing the
            // BS_DEFPUSHBUTTON bit without the mask would also match other types, such as check
            // boxes, whose numbers contain it.
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) framed.push_back(button->Text());
        }
        return framed;
    }

    // The caption of the focused button as the only framed one, or nothing
    // when the focus is on something else.
    std::vector<std::u16string> FramedForTheFocus() {
        // When the form, the list or a text box has the focus, no button matches and the result is
        // empty, meaning that no frame is expected.
        ui::TControl* focused = ui::TControl::FromHandle(GetFocus());
        for (ui::TButton* button : Buttons()) {
            if (button == focused) return {button->Text()};
        }
        return {};
    }

    // Chooses the workstation file and puts the focus on the read button.
    void ChooseFileAndFocusTheReadButton(const char* bytes) {
        Click(Form().Button1, {Answer::File(folder_.Write(u"wks.ini", bytes))});
        SetFocus(Form().Button2->Handle());
        ASSERT_EQ(GetFocus(), Form().Button2->Handle());
    }

    // A list with two rows, the second selected and focused.
    void FocusTheSecondRow() {
        Form().ListBox1->AddAll(
            {u"192.168.0.9 00-1A-2B-3C-4D-5E", u"192.168.0.10 00-1A-2B-3C-4D-5F"});
        SetFocus(Form().ListBox1->Handle());
        Form().ListBox1->SetItemIndex(1);
        ASSERT_EQ(GetFocus(), Form().ListBox1->Handle());
    }

    ScratchFolder folder_;
};

// How the read button was pressed, and whether the read fails.
struct ReadCase {
    const char* name;
    bool bySpace;
    bool fails;
};

const ReadCase kReadCases[] = {
    {"Space", true, false},
    {"Click", false, false},
    {"FailedSpace", true, true},
    {"FailedClick", false, true},
};

TEST_F(FocusTest, ReadFromTheFocusedReadButtonHandsTheFocusToTheFormForTabAndShiftTab) {
    for (const ReadCase& c : kReadCases) {
        for (bool shiftTab : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (shiftTab ? " then Shift+Tab" : " then Tab"));
            ChooseFileAndFocusTheReadButton(kTwoWorkstations);
            // Replaced after the choice: the dialog has enabled the button, and the read then
            // takes the missing path from the box.
            if (c.fails) Form().Edit1->SetText(folder_.Path(u"missing.ini"));
            {
                // The Ok is there for the error box of a failing read. On a successful read it
                // goes unused, and the count below must be 0. The block ends the answerer before
                // the Tab keys are tried.
                DialogAnswerer answerer(FormHandle(), {Answer::Ok()});
                if (c.bySpace) {
                    PressKey(VK_SPACE);
                } else {
                    SendMessageW(Form().Button2->Handle(), BM_CLICK, 0, 0);
                    PumpMessages();
                }
                PumpMessages();
                EXPECT_EQ(answerer.Seen().size(), c.fails ? 1u : 0u);
            }
            EXPECT_EQ(Form().ListBox1->Count(), c.fails ? 0 : 2);
            EXPECT_TRUE(Form().Button2->Enabled());
            // The button is enabled again by now, but the focus does not go back to it: it rests
            // on the form, so no button shows the frame.
            EXPECT_EQ(GetFocus(), FormHandle());
            EXPECT_TRUE(Framed().empty());

            PressKey(VK_TAB, shiftTab);
            // From the form itself, Tab enters at the first control in the tab order and Shift+Tab
            // at the last.
            EXPECT_EQ(GetFocus(), shiftTab ? Form().Memo1->Handle() : Form().Edit1->Handle());
            // Needed between rounds: a failing read leaves the list as it is, so rows from an
            // earlier round would break the expected count of 0.
            Form().ListBox1->Clear();
        }
    }
}

TEST_F(FocusTest, WhileTheFormHasTheFocusSpacePressesNothingAndAltOStillOpens) {
    ChooseFileAndFocusTheReadButton(kTwoWorkstations);
    PressKey(VK_SPACE);
    ASSERT_EQ(GetFocus(), FormHandle());
    // Emptied so that a second read would give itself away by two new rows.
    Form().ListBox1->Clear();
    PressKey(VK_SPACE);
    EXPECT_EQ(Form().ListBox1->Count(), 0);
    EXPECT_EQ(GetFocus(), FormHandle());

    DialogAnswerer answerer(FormHandle(), {Answer::Cancel()});
    PressAlt(u'o');
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, u"打开锐起配置文件WKS.INI");
}

// A way of making the window inactive (or leaving it) and active again.
struct AwayCase {
    const char* name;
    void (*goAwayAndBack)(TForm1& form);
};

// The move table further down uses entry 0 for its minimise step, so MinimiseAndRestore has to
// stay first.
const AwayCase kAwayCases[] = {
    {"MinimiseAndRestore",
     [](TForm1& form) {
         SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
         PumpMessages();
         EXPECT_TRUE(IsIconic(form.Handle()));
         SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
         PumpMessages();
         EXPECT_FALSE(IsIconic(form.Handle()));
     }},
    {"MessageBox",
     [](TForm1& form) {
         // Set up before the box opens, because MessageBoxW does not return until the box is
         // closed. The file dialog below follows the same order.
         DialogAnswerer answerer(form.Handle(), {Answer::Ok()});
         MessageBoxW(form.Handle(), L"text", L"caption", MB_OK);
         PumpMessages();
     }},
    {"FileDialog",
     [](TForm1& form) {
         DialogAnswerer answerer(form.Handle(), {Answer::Cancel()});
         form.OpenDlg.Execute(form.Handle());
         PumpMessages();
     }},
    {"AnotherWindow",
     [](TForm1& form) {
         HWND other =
             CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200,
                             100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
         SetActiveWindow(other);
         PumpMessages();
         EXPECT_EQ(GetActiveWindow(), other);
         // The form is made active again before the other window is destroyed; otherwise the
         // system would choose which window to activate next.
         SetActiveWindow(form.Handle());
         PumpMessages();
         DestroyWindow(other);
         PumpMessages();
     }},
    // The system's messages in orders of their own.
    {"FocusLostThenActivated",
     [](TForm1& form) {
         // The focus is dropped while the window stays active, so the activation message arrives
         // with no control focused, and the right one must be known from earlier.
         SetFocus(nullptr);
         SendMessageW(form.Handle(), WM_ACTIVATE, WA_ACTIVE, 0);
         PumpMessages();
     }},
    {"FocusLostThenFrameActivatedThenFocused",
     [](TForm1& form) {
         SetFocus(nullptr);
         SendMessageW(form.Handle(), WM_NCACTIVATE, TRUE, 0);
         // The frame is told that it is active first, and then the form itself gets the focus,
         // which is expected to end on the control that had it before.
         SetFocus(form.Handle());
         PumpMessages();
     }},
    {"FrameFocusedThenActivated",
     [](TForm1& form) {
         SetFocus(form.Handle());
         SendMessageW(form.Handle(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
         PumpMessages();
     }},
    {"ActivatedWhileMinimisedThenRestored",
     [](TForm1& form) {
         SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
         PumpMessages();
         // The nonzero high word says that the window is minimised while it is being activated.
         // The focus has to be right after the restore that follows.
         SendMessageW(form.Handle(), WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, TRUE), 0);
         ShowWindow(form.Handle(), SW_RESTORE);
         PumpMessages();
     }},
};

// Where the focus stood before the window went inactive.
struct StartCase {
    const char* name;
    void (*focus)(FocusTest& test);
    HWND (*expected)(FocusTest& test);
};

TEST_F(FocusTest, FocusComesBackToTheControlThatHadItWhenTheWindowIsActiveAgain) {
    const StartCase kStarts[] = {
        {"SelectedRow", [](FocusTest& t) { t.FocusTheSecondRow(); },
         [](FocusTest& t) { return t.Form().ListBox1->Handle(); }},
        {"ButtonReachedByTab",
         [](FocusTest& t) {
             // From the list, the first Tab reaches Button3 and the second Button5.
             SetFocus(t.Form().ListBox1->Handle());
             PressKey(VK_TAB);
             PressKey(VK_TAB);
         },
         [](FocusTest& t) { return t.Form().Button5->Handle(); }},
        {"OutputText", [](FocusTest& t) { SetFocus(t.Form().Memo1->Handle()); },
         [](FocusTest& t) { return t.Form().Memo1->Handle(); }},
        {"FormAfterARead",
         [](FocusTest& t) {
             t.ChooseFileAndFocusTheReadButton(kTwoWorkstations);
             PressKey(VK_SPACE);
         },
         [](FocusTest& t) { return t.FormHandle(); }},
    };
    for (const StartCase& start : kStarts) {
        // Four starting points and eight ways of leaving make 32 rounds, all on the same form.
        for (const AwayCase& away : kAwayCases) {
            SCOPED_TRACE(std::string(start.name) + " / " + away.name);
            start.focus(*this);
            const HWND expected = start.expected(*this);
            ASSERT_EQ(GetFocus(), expected);
            // Remembered because giving a list the focus again must not move or drop its selected
            // row: in the SelectedRow rounds it is 1 before and after.
            const int selected = Form().ListBox1->ItemIndex();
            away.goAwayAndBack(Form());
            EXPECT_EQ(GetActiveWindow(), FormHandle());
            EXPECT_EQ(GetFocus(), expected);
            EXPECT_EQ(Form().ListBox1->ItemIndex(), selected);
            EXPECT_EQ(ShowLines(Framed()), ShowLines(FramedForTheFocus()));
            Form().ListBox1->Clear();
        }
    }
}

// One move of the focus, and the button that is to show the frame after it
// (nullptr: none).
struct MoveCase {
    const char* name;
    void (*move)(FocusTest& test);
    const char16_t* framed;
};

// The mouse messages go straight to the control's own window procedure, at a point given in its
// client coordinates, and the control takes the focus as part of handling them.
void ClickAt(HWND control) {
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    PumpMessages();
}

int donations = 0;

HINSTANCE WINAPI RecordDonation(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT) {
    ++donations;
    // ShellExecute reports success with a value above 32, so 42 stands for a page that opened.
    return reinterpret_cast<HINSTANCE>(42);
}

TEST_F(FocusTest, OnlyTheFocusedButtonShowsTheDefaultFrameHoweverTheFocusMoved) {
    Form().ShellExecute = &RecordDonation;
    donations = 0;
    // The order matters. The first Tab starts from Edit1, where the focus is at opening; the three
    // after it pass the list and Sort to reach Unsort, since the read button is still disabled and
    // is skipped.
    const MoveCase kMoves[] = {
        {"Tab onto Open", [](FocusTest&) { PressKey(VK_TAB); }, u"打开(&O)"},
        {"Tab past the list onto Unsort",
         [](FocusTest&) {
             PressKey(VK_TAB);
             PressKey(VK_TAB);
             PressKey(VK_TAB);
         },
         u"不排序"},
        {"click into the output text", [](FocusTest& t) { ClickAt(t.Form().Memo1->Handle()); },
         nullptr},
        {"Shift+Tab back onto Donate", [](FocusTest&) { PressKey(VK_TAB, true); }, u"捐助(&P)"},
        {"click on Sort", [](FocusTest& t) { t.Click(t.Form().Button3); }, u"排序"},
        {"Alt+P", [](FocusTest&) { PressAlt(u'p'); }, nullptr},
        {"click into the list", [](FocusTest& t) { ClickAt(t.Form().ListBox1->Handle()); },
         nullptr},
        {"Alt+O, cancelled",
         [](FocusTest& t) {
             DialogAnswerer answerer(t.FormHandle(), {Answer::Cancel()});
             PressAlt(u'o');
             EXPECT_EQ(answerer.Seen().size(), 1u);
         },
         nullptr},
        {"another button marked as default from outside",
         [](FocusTest& t) {
             SetFocus(t.Form().Button4->Handle());
             // Button8 is marked as default and Button4, which has the focus, as plain. The frame
             // must still end up on Button4 alone.
             SendMessageW(t.Form().Button8->Handle(), BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
             SendMessageW(t.Form().Button4->Handle(), BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
         },
         u"arp -s"},
        {"minimised and restored", [](FocusTest& t) { kAwayCases[0].goAwayAndBack(t.Form()); },
         u"arp -s"},
        {"read from the read button",
         [](FocusTest& t) {
             t.ChooseFileAndFocusTheReadButton(kTwoWorkstations);
             PressKey(VK_SPACE);
         },
         nullptr},
        {"Tab from the form", [](FocusTest&) { PressKey(VK_TAB); }, nullptr},
    };
    for (const MoveCase& m : kMoves) {
        SCOPED_TRACE(m.name);
        m.move(*this);
        EXPECT_EQ(ShowLines(Framed()), ShowLines(FramedForTheFocus()));
        // Entries with a caption are also held to that very button. For the others the comparison
        // above, made against the actual focus, stands alone.
        if (m.framed) {
            EXPECT_EQ(ShowLines(Framed()), ShowLines({m.framed}));
        }
    }
    // Only Alt+P opens the page; reaching Donate by Shift+Tab must not press it.
    EXPECT_EQ(donations, 1);
}

// A form whose first control in the tab order is a button.
class TwoButtonForm : public ui::TForm {
  public:
    // The tables are static, so they already exist when the base constructor takes kParams;
    // ordinary members would not be initialised yet.
    TwoButtonForm() : ui::TForm(kParams) { CreateControls(kControls); }
    // The result of FindComponent is used without a check, so the name has to be one from
    // kControls.
    HWND Button(const char16_t* name) const { return FindComponent(name)->Handle(); }

  private:
    static inline const ui::FormParams kParams{
        L"WksBindTwoButtonForm", u"two buttons", 200, 60, L"Tahoma", -11};
    static inline const ui::ControlDef<TwoButtonForm> kControls[] = {
        {ui::ControlKind::Button,
         u"First",
         nullptr,
         {8, 8, 80, 25},
         u"First",
         ui::kNoOptions,
         nullptr,
         0},
        {ui::ControlKind::Button,
         u"Second",
         nullptr,
         {100, 8, 80, 25},
         u"Second",
         ui::kNoOptions,
         nullptr,
         0},
    };
};

TEST(FormFocus, AButtonThatTakesTheFocusWhenTheFormOpensShowsTheFrame) {
    TwoButtonForm form;
    form.Show();
    PumpMessages();
    // Unlike the main window, which opens on a text box, this form gives its first focus to a
    // button, so the frame must be there without any key or click.
    ASSERT_EQ(GetFocus(), form.Button(u"First"));
    EXPECT_EQ(GetWindowLongW(form.Button(u"First"), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(GetWindowLongW(form.Button(u"Second"), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
}

}  // namespace
}  // namespace wksbind::testing
