/*
 * Drives the real form from the test's own thread: the fixture builds the application and form,
 * buttons are clicked by message, and keys are delivered to the focused window. A click that opens
 * a modal dialog does not return until the dialog closes, so a timer running in the dialog's own
 * message loop finds it, notes what it shows and posts the answer. Click then compares the number
 * of dialogs seen with the number of answers given. Quit messages are cleared before and after
 * each test, so that none reaches the next one.
 */
#include "WindowTesting.h"

#include "logic/Utf.h"

namespace wksbind::testing {

namespace {

const int kFileNameCombo = 0x47C;  // cmb13
const int kFileNameEdit = 0x480;   // edt1
const int kFileTypeCombo = 0x470;  // cmb1
const int kReadOnlyBox = 0x410;    // chx1
// The id of the text in a message box. Poll also uses it to tell a message box from a file dialog.
const int kMessageText = 0xFFFF;

// Comparing handles works because LoadIconW returns the same shared handle each time for a system
// icon. No icon gives 0, and an icon outside the table gives 0xFFFFFFFF, so the two cases stay
// distinct.
UINT RecogniseIcon(HICON icon) {
    if (!icon) return 0;
    const struct {
        LPCWSTR id;
        UINT flag;
    } kIcons[] = {{IDI_INFORMATION, MB_ICONINFORMATION},
                  {IDI_ERROR, MB_ICONERROR},
                  {IDI_WARNING, MB_ICONWARNING},
                  {IDI_QUESTION, MB_ICONQUESTION}};
    for (const auto& known : kIcons) {
        if (LoadIconW(nullptr, known.id) == icon) return known.flag;
    }
    return 0xFFFFFFFF;
}

// The type bits are masked out first, since the style also carries other flags. A box without an
// icon yields null, which RecogniseIcon turns into 0.
HICON MessageBoxIcon(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == u"Static" &&
            (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            return reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
        }
    }
    return nullptr;
}

// The name field may be a combo box or a plain edit; the combo box counts only when it is visible.
HWND FileNameBox(HWND dialog) {
    HWND box = GetDlgItem(dialog, kFileNameCombo);
    if (box && IsWindowVisible(box)) return box;
    return GetDlgItem(dialog, kFileNameEdit);
}

// Carries the search terms into the window enumeration and the result out. A null `found` means
// that no dialog matched.
struct FindContext {
    HWND owner;
    HWND skip;
    HWND found;
};

// Accepts a visible window of the system dialog class owned by the form. `skip` is the dialog
// already answered, which may stay up for a while until its posted command is handled. Returning
// FALSE ends the enumeration at the first match.
BOOL CALLBACK FindOwnedDialog(HWND hwnd, LPARAM lParam) {
    auto* context = reinterpret_cast<FindContext*>(lParam);
    if (hwnd != context->skip && IsWindowVisible(hwnd) && ClassName(hwnd) == u"#32770" &&
        GetWindow(hwnd, GW_OWNER) == context->owner) {
        context->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Text beyond 4095 characters is cut off, and a failed call gives an empty string.
std::u16string WindowText(HWND hwnd) {
    wchar_t buffer[4096];
    int length = GetWindowTextW(hwnd, buffer, 4096);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer),
                          static_cast<size_t>(length > 0 ? length : 0));
}

std::u16string ClassName(HWND hwnd) {
    wchar_t buffer[256];
    int length = GetClassNameW(hwnd, buffer, 256);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer),
                          static_cast<size_t>(length > 0 ? length : 0));
}

// The rectangle is mapped as two points, its corners, from screen to parent coordinates.
RECT RectInParent(HWND hwnd) {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::string U8(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Dropped rather than obeyed, so the queue is emptied even when the form has asked the
        // program to end.
        if (msg.message == WM_QUIT) continue;
        if (ui::Application && ui::Application->PreTranslate(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void DrainQuit() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

namespace {

// Handles one message at once without queueing it. TranslateMessage may still post a character
// message, which is why the key helpers pump the queue afterwards.
void Deliver(MSG msg) {
    if (ui::Application && ui::Application->PreTranslate(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

}  // namespace

// Shift is set in the thread's keyboard state, because key handlers read it from there and not
// from the message. The old state is put back before the queue is pumped.
void PressKey(UINT vk, bool shift) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE oldShift = keys[VK_SHIFT];
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    Deliver({GetFocus(), WM_KEYDOWN, vk, 1, 0, {}});
    // The focus is asked for again, since the key press may have moved it, as Tab does. The top
    // two bits mark a key that was down and is being released.
    Deliver({GetFocus(), WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001), 0, {}});
    keys[VK_SHIFT] = oldShift;
    SetKeyboardState(keys);
    PumpMessages();
}

void PressAlt(char16_t letter) {
    // Bit 29 says that Alt is held; the low word is a repeat count of 1.
    Deliver({GetFocus(), WM_SYSCHAR, letter, 0x20000001, 0, {}});
    PumpMessages();
}

// ---- DialogAnswerer ----

DialogAnswerer* DialogAnswerer::active_ = nullptr;

// A timer callback gets no pointer to its object, so it finds it through `active_`. Only one
// answerer may therefore exist at a time: a second would replace the first, and its destructor
// would clear the pointer.
DialogAnswerer::DialogAnswerer(HWND owner, std::vector<Answer> answers)
    : owner_(owner), answers_(std::move(answers)) {
    active_ = this;
    timer_ = SetTimer(nullptr, 0, 40, &OnTimer);
}

DialogAnswerer::~DialogAnswerer() {
    KillTimer(nullptr, timer_);
    active_ = nullptr;
}

void CALLBACK DialogAnswerer::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    // KillTimer does not remove a WM_TIMER already in the queue, so a late call can come when no
    // answerer is left.
    if (active_) active_->Poll();
}

void DialogAnswerer::Poll() {
    // Once the answered window is gone its handle is forgotten, since Windows may give the same
    // value to a later dialog.
    if (answered_ && !IsWindow(answered_)) answered_ = nullptr;
    FindContext context{owner_, answered_, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &FindOwnedDialog, reinterpret_cast<LPARAM>(&context));
    if (!context.found) return;
    HWND dialog = context.found;
    answered_ = dialog;
    // Each dialog uses up one answer, message boxes included. When the answers run out, a file
    // dialog is cancelled so that the test does not hang, and the count check in Click reports the
    // extra one.
    const Answer answer = next_ < answers_.size() ? answers_[next_] : Answer::Cancel();
    ++next_;
    if (GetDlgItem(dialog, kMessageText)) {
        AnswerMessageBox(dialog, answer);
    } else {
        AnswerFileDialog(dialog, answer);
    }
}

void DialogAnswerer::AnswerMessageBox(HWND box, const Answer&) {
    SeenDialog seen;
    seen.messageBox = true;
    seen.owner = GetWindow(box, GW_OWNER);
    seen.caption = WindowText(box);
    seen.text = WindowText(GetDlgItem(box, kMessageText));
    seen.icon = RecogniseIcon(MessageBoxIcon(box));
    seen.okOnly = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL) && !GetDlgItem(box, IDYES) &&
                  !GetDlgItem(box, IDNO);
    seen_.push_back(seen);
    // Posted, not sent, so the timer callback returns before the box closes. The given answer
    // plays no part: the command is OK in every case.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

void DialogAnswerer::AnswerFileDialog(HWND dialog, const Answer& answer) {
    SeenDialog seen;
    seen.owner = GetWindow(dialog, GW_OWNER);
    seen.caption = WindowText(dialog);
    HWND nameBox = FileNameBox(dialog);
    // Read before the answer is typed in, so it records the name that the program itself proposed.
    seen.fileName = WindowText(nameBox);
    HWND types = GetDlgItem(dialog, kFileTypeCombo);
    const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t buffer[512] = {};
        SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        // Joins the filter entries with bars in list order, such as "A|B" for two.
        if (i) seen.fileTypes += u"|";
        seen.fileTypes += reinterpret_cast<const char16_t*>(buffer);
    }
    HWND readOnly = GetDlgItem(dialog, kReadOnlyBox);
    seen.readOnlyBoxShown = readOnly && IsWindowVisible(readOnly);
    seen.sizable = (GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
    seen_.push_back(seen);
    if (answer.action == Answer::kOk) {
        SetWindowTextW(nameBox, reinterpret_cast<const wchar_t*>(answer.fileName.c_str()));
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    } else {
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    }
}

// ---- Form1Test ----

void Form1Test::SetUp() {
    DrainQuit();
    app_ = std::make_unique<ui::TApplication>(GetModuleHandleW(nullptr));
    app_->MainFormOnTaskBar = true;
    app_->CreateForm(form_);
    form_->Show();
    PumpMessages();
}

void Form1Test::TearDown() {
    // The form goes before the application it was created by; messages left over from closing it
    // are then pumped.
    form_.reset();
    app_.reset();
    PumpMessages();
    DrainQuit();
}

std::vector<SeenDialog> Form1Test::Click(ui::TButton* button, std::vector<Answer> answers) {
    // Taken before the vector is moved into the answerer, after which its size could no longer be
    // relied on.
    const size_t expected = answers.size();
    DialogAnswerer answerer(FormHandle(), std::move(answers));
    SendMessageW(button->Handle(), BM_CLICK, 0, 0);
    PumpMessages();
    EXPECT_EQ(answerer.Seen().size(), expected) << "dialogs shown by " << U8(button->Text());
    return answerer.Seen();
}

// The Open click must show exactly one dialog, the file dialog that receives the path. `answers`
// are for the dialogs of the Read click alone, and only those are returned.
std::vector<SeenDialog> Form1Test::OpenAndRead(const std::u16string& path,
                                               std::vector<Answer> answers) {
    Click(Form().Button1, {Answer::File(path)});
    return Click(Form().Button2, std::move(answers));
}

}  // namespace wksbind::testing
