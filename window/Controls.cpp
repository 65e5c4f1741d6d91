/*
 * Wraps standard Windows controls in objects by subclassing their windows. TControl creates the
 * window, stores its own address as a window property and puts SubclassProc in front of the
 * class's procedure, so messages run from SubclassProc through the virtual WndProc to Default.
 * Parents go the other way: they hand notifications and colour requests to RouteToControl, which
 * finds the object by its handle and calls Notify or CtlColor. Focus changes are reported to the
 * top-level window with kControlFocused and kControlDefocusing. TListBox::SetSorted can replace
 * the window during the object's life, so handles must not be kept across it.
 */
#include "window/Controls.h"

#include <algorithm>
#include <utility>

#include "logic/Failure.h"
#include "window/Application.h"
#include "window/ListSortOrder.h"

namespace wksbind::ui {

namespace {

const wchar_t kWrapperProperty[] = L"WksBind.Control";

}  // namespace

// ---- TControl ----

TControl::TControl(CreateParams params) : params_(std::move(params)) {
    Create(nullptr);
}

TControl::~TControl() {
    // hwnd_ is null when the window has already gone, for example along with its parent, since
    // SubclassProc clears it on WM_NCDESTROY.
    if (hwnd_) DestroyWindow(hwnd_);
}

void TControl::Create(HWND insertAfter) {
    const Bounds& b = params_.bounds;
    hwnd_ =
        CreateWindowExW(params_.exStyle, params_.className, Wide(params_.text),
                        params_.style | WS_CHILD, b.left, b.top, b.width, b.height, params_.parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(params_.id)),
                        GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) throw Failure(u"Unable to create a window");
    // The property must be there before the subclassing, because SubclassProc finds the object
    // through it. Messages sent during CreateWindowExW go only to the class's own procedure.
    SetPropW(hwnd_, kWrapperProperty, this);
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    if (params_.font) Send(WM_SETFONT, reinterpret_cast<WPARAM>(params_.font), FALSE);
    if (insertAfter) {
        SetWindowPos(hwnd_, insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

// The new window is built from params_, so the style and the present text are stored there before
// the old one is destroyed. Anything else the window held, such as rows and selection, is for the
// caller to carry over.
void TControl::Recreate(DWORD style) {
    HWND before = GetWindow(hwnd_, GW_HWNDPREV);
    params_.style = style;
    params_.text = Text();
    DestroyWindow(hwnd_);
    Create(before ? before : HWND_TOP);
}

TControl* TControl::FromHandle(HWND hwnd) {
    return hwnd ? static_cast<TControl*>(GetPropW(hwnd, kWrapperProperty)) : nullptr;
}

std::u16string TControl::Text() const {
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(hwnd_)), u'\0');
    if (!text.empty()) {
        int copied = GetWindowTextW(hwnd_, reinterpret_cast<wchar_t*>(text.data()),
                                    static_cast<int>(text.size()) + 1);
        text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    }
    return text;
}

void TControl::SetEnabled(bool enabled) {
    if (!enabled) {
        // Done before EnableWindow, so the top-level window can react while the control, or a
        // child of it, still has the focus and is enabled.
        HWND focus = GetFocus();
        if (focus && (focus == hwnd_ || IsChild(hwnd_, focus))) {
            SendMessageW(GetAncestor(hwnd_, GA_ROOT), kControlDefocusing,
                         reinterpret_cast<WPARAM>(hwnd_), 0);
        }
    }
    EnableWindow(hwnd_, enabled);
}

void TControl::SetText(const std::u16string& text) {
    SetWindowTextW(hwnd_, Wide(text));
}

LRESULT TControl::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return Default(msg, wParam, lParam);
}

LRESULT TControl::SendDirect(UINT msg, WPARAM wParam, LPARAM lParam) const {
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd_, GWLP_WNDPROC));
    // Goes past SubclassProc straight to the class's procedure, but still through a procedure that
    // others have put on top. WndProc overrides do not see these messages, so use it only for
    // messages they leave alone.
    if (proc == &SubclassProc) proc = original_;
    return CallWindowProcW(proc, hwnd_, msg, wParam, lParam);
}

LRESULT TControl::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(original_, hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK TControl::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TControl* self = FromHandle(hwnd);
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // WM_NCDESTROY is the last message of a window. The procedure is copied first and the links
    // are cut in both directions; the object lives on with a null hwnd_, which Create can fill
    // again.
    if (msg == WM_NCDESTROY) {
        WNDPROC original = self->original_;
        RemovePropW(hwnd, kWrapperProperty);
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        self->hwnd_ = nullptr;
        return CallWindowProcW(original, hwnd, msg, wParam, lParam);
    }
    // No exception may cross the system's call into a window procedure, so Guarded shows it and
    // gives 0.
    const LRESULT result = Guarded([&] { return self->WndProc(msg, wParam, lParam); });
    // Handling the message may have moved the focus on, so it is reported only if this window
    // still has it.
    if (msg == WM_SETFOCUS && GetFocus() == hwnd) {
        SendMessageW(GetAncestor(hwnd, GA_ROOT), kControlFocused, reinterpret_cast<WPARAM>(hwnd),
                     0);
    }
    return result;
}

bool RouteToControl(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_COMMAND:
            if (TControl* control = TControl::FromHandle(reinterpret_cast<HWND>(lParam))) {
                control->Notify(HIWORD(wParam));
            }
            result = 0;
            return true;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORLISTBOX:
            if (TControl* control = TControl::FromHandle(reinterpret_cast<HWND>(lParam))) {
                if (HBRUSH brush = control->CtlColor(reinterpret_cast<HDC>(wParam))) {
                    result = reinterpret_cast<LRESULT>(brush);
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

// ---- TLabel ----

TLabel::TLabel(CreateParams params) : TControl(std::move(params)) {
    AutoSize();
}

void TLabel::AutoSize() {
    HDC dc = GetDC(Handle());
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(Send(WM_GETFONT)));
    RECT fit{0, 0, 0, 0};
    std::u16string text = Text();
    DrawTextW(dc, Wide(text), static_cast<int>(text.size()), &fit,
              DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    SetWindowPos(Handle(), nullptr, 0, 0, fit.right, fit.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- TEdit ----

TEdit::TEdit(CreateParams params, bool autoSelect)
    : TControl(std::move(params)), autoSelect_(autoSelect) {}

HBRUSH TEdit::CtlColor(HDC dc) {
    // A read-only box keeps the colours of an editable one.
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
}

LRESULT TEdit::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_LBUTTONDOWN: {
            // The default handling of a click sets the focus inside this call. The flag lets
            // WM_SETFOCUS leave the caret to the click, while focus gained by other means selects
            // all the text.
            clicking_ = true;
            LRESULT result = Default(msg, wParam, lParam);
            clicking_ = false;
            return result;
        }
        case WM_SETFOCUS: {
            LRESULT result = Default(msg, wParam, lParam);
            if (autoSelect_ && !clicking_) Send(EM_SETSEL, 0, -1);
            return result;
        }
        default:
            return Default(msg, wParam, lParam);
    }
}

// ---- TButton ----

TButton::TButton(CreateParams params) : TControl(std::move(params)) {}

void TButton::Notify(WORD code) {
    if (code == BN_CLICKED && Enabled() && OnClick) OnClick(this);
}

void TButton::FocusChanged(HWND focused) {
    focused_ = focused == Handle();
    if (!Handle()) return;
    if (static_cast<WPARAM>(GetWindowLongW(Handle(), GWL_STYLE) & 0xFFFF) != FramedStyle()) {
        Send(BM_SETSTYLE, FramedStyle(), TRUE);
    }
}

WPARAM TButton::FramedStyle() const {
    // BM_SETSTYLE replaces the whole low word, so the other button flags are carried over and only
    // the type bits change.
    const DWORD style = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE)) & 0xFFFF;
    return (style & ~DWORD{BS_TYPEMASK}) | (focused_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
}

LRESULT TButton::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The dialog keys move the default frame by themselves; it stays with
    // the focus.
    if (msg == BM_SETSTYLE) return Default(msg, FramedStyle(), lParam);
    return Default(msg, wParam, lParam);
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(CreateParams params) : TControl(std::move(params)) {}

LRESULT TGroupBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Controls inside the box notify it as their parent, and the standard group box would not pass
    // that on.
    if (RouteToControl(msg, wParam, lParam, result)) return result;
    return Default(msg, wParam, lParam);
}

// ---- TypeAheadPrefix ----

const std::u16string& TypeAheadPrefix::Key(char16_t ch, DWORD now) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 0x20, 32 ms.
    if (!prefix_.empty() && now - last_ >= kDelay) prefix_.clear();
    prefix_.push_back(ch);
    last_ = now;
    return prefix_;
}

// ---- TListBox ----

TListBox::TListBox(CreateParams params, int itemHeight)
    : TControl(std::move(params)), itemHeight_(itemHeight) {
    sorted_ = (Params().style & LBS_SORT) != 0;
    ApplyItemHeight();
}

int TListBox::Count() const {
    return static_cast<int>(Send(LB_GETCOUNT));
}

std::u16string TListBox::Item(int index) const {
    LRESULT length = SendDirect(LB_GETTEXTLEN, static_cast<WPARAM>(index));
    if (length == LB_ERR) return {};
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    LRESULT copied =
        SendDirect(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied == LB_ERR ? 0 : static_cast<size_t>(copied));
    return text;
}

Lines TListBox::Items() const {
    Lines items;
    const int count = Count();
    items.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) items.push_back(Item(i));
    return items;
}

void TListBox::Add(const std::u16string& line) {
    Check(SendDirect(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(line))));
}

void TListBox::Check(LRESULT index) {
    if (index == LB_ERR || index == LB_ERRSPACE) throw Failure(u"Unable to insert a line");
}

void TListBox::AddAll(const Lines& lines) {
    // Drawing resumes however the adding ends.
    struct RedrawSuspended {
        HWND list;
        explicit RedrawSuspended(HWND handle) : list(handle) {
            SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        }
        ~RedrawSuspended() {
            SendMessageW(list, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(list, nullptr, TRUE);
        }
    } suspended(Handle());
    // Appending rows in sorted order works only from an empty list; with rows present,
    // LB_ADDSTRING has to find each place.
    if (Count() == 0) {
        Reserve(lines);
        if (sorted_ && InsertInOrder(lines)) return;
    }
    for (const std::u16string& line : lines) Add(line);
}

bool TListBox::InsertInOrder(const Lines& lines) {
    const std::optional<std::vector<size_t>> order =
        ListSortOrder(lines, static_cast<LCID>(Send(LB_GETLOCALE)));
    // Returns before the first insertion, so AddAll can add the lines one by one without
    // duplicates.
    if (!order) return false;
    // LB_INSERTSTRING puts a row where it is told, without comparing, also
    // in a sorted list.
    for (size_t line : *order) {
        Check(SendDirect(LB_INSERTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(Wide(lines[line]))));
    }
    return true;
}

void TListBox::Reserve(const Lines& lines) {
    size_t bytes = 0;
    for (const std::u16string& line : lines) bytes += (line.size() + 1) * sizeof(char16_t);
    // Only a hint: the list grows as needed when the memory is not there.
    Send(LB_INITSTORAGE, static_cast<WPARAM>(lines.size()),
         static_cast<LPARAM>(std::min<size_t>(bytes, MAXLONG)));
}

void TListBox::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    // Set before the refill, as AddAll chooses its way by it. LBS_SORT counts only when a list box
    // is created, hence the new window; rows, selection, scroll position and focus are read first
    // because they go with the old one.
    sorted_ = sorted;
    const Lines rows = Items();
    const int selected = ItemIndex();
    const int top = TopIndex();
    const bool hadFocus = GetFocus() == Handle();
    const DWORD style = sorted ? Params().style | LBS_SORT : Params().style & ~DWORD{LBS_SORT};
    Recreate(style);
    ApplyItemHeight();
    if (rows.empty()) return;
    // Rows go back in the order they were shown, so turning sorting off keeps the sorted sequence.
    // The selection is restored by index, so after sorting it may stand on another row.
    AddAll(rows);
    SetItemIndex(selected);
    SetTopIndex(top);
    if (hadFocus) SetFocus(Handle());
}

void TListBox::SelectByPrefix(char16_t ch) {
    const std::u16string& prefix = typeAhead_.Key(ch, GetTickCount());
    LRESULT found =
        Send(LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Wide(prefix)));
    if (found == LB_ERR) return;
    SetItemIndex(static_cast<int>(found));
    // A selection set by code sends no LBN_SELCHANGE, so the parent is told by hand.
    SendMessageW(GetParent(Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Handle()), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Handle()));
}

LRESULT TListBox::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Control characters below 0x20 keep the default handling; the rest are used up here, so the
    // list's own character search does not run as well.
    if (msg == WM_CHAR && wParam >= 0x20) {
        SelectByPrefix(static_cast<char16_t>(wParam));
        return 0;
    }
    return Default(msg, wParam, lParam);
}

// ---- TMemo ----

TMemo::TMemo(CreateParams params) : TControl(std::move(params)) {
    Send(EM_SETLIMITTEXT, 0);  // no limit of its own
}

Lines TMemo::GetLines() const {
    Lines lines;
    const std::u16string text = Text();
    size_t start = 0;
    // A final line break adds no empty line: "a\r\nb\r\n" gives "a" and "b", so the break SetLines
    // puts after each line does not come back as an extra one.
    while (start < text.size()) {
        size_t end = text.find(u"\r\n", start);
        if (end == std::u16string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void TMemo::SetLines(const Lines& lines) {
    std::u16string text;
    for (const std::u16string& line : lines) text.append(line).append(u"\r\n");
    SetText(text);
}

void TMemo::Add(const std::u16string& line) {
    const std::u16string added = line + u"\r\n";
    const LRESULT end = Send(WM_GETTEXTLENGTH);
    // An empty selection at the end makes EM_REPLACESEL append instead of replacing; FALSE keeps
    // it out of the undo buffer.
    Send(EM_SETSEL, static_cast<WPARAM>(end), end);
    Send(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(added)));
}

HBRUSH TMemo::CtlColor(HDC dc) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    return GetSysColorBrush(COLOR_WINDOW);
}

LRESULT TMemo::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETDLGCODE) {
        // Tab, Enter and Escape belong to the window, and getting the focus
        // selects nothing.
        return Default(msg, wParam, lParam) &
               ~LRESULT{DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_HASSETSEL};
    }
    return Default(msg, wParam, lParam);
}

}  // namespace wksbind::ui
