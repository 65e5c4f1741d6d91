/*
 * Builds a fixed-size window with its child controls and remembers which control has the focus.
 * The constructor creates the font and the window; CreateControl then adds wrappers to
 * components_, a container before the controls inside it. Messages enter at StaticWndProc, which
 * finds the form through the window's user data, and WndProc offers them to the controls before it
 * handles them itself. The shared state is focusedControl_: controls report changes to it, and
 * activation, focus and restore messages put the focus back where it says.
 */
#include "window/Forms.h"

#include <algorithm>

#include "logic/Failure.h"
#include "window/Application.h"

namespace wksbind::ui {

namespace {

// Serves both to work out the frame and to create the window; if the two differed, the client area
// would miss its requested size.
const DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

void RegisterFormClass(const wchar_t* className, WNDPROC proc) {
    WNDCLASSEXW wc{};
    // A class name is registered once in the process, so a second form with the same name shares
    // the first one's procedure and icons.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &wc)) return;
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    if (Application) {
        wc.hIcon = Application->Icon();
        wc.hIconSm = Application->SmallIcon();
    }
    if (!RegisterClassExW(&wc)) throw Failure(u"Unable to register the window class");
}

struct ControlStyle {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

ControlStyle StyleOf(ControlKind kind, unsigned options) {
    const DWORD common = WS_VISIBLE | (options & kDisabled ? WS_DISABLED : 0);
    const DWORD readOnly = options & kReadOnly ? ES_READONLY : 0;
    switch (kind) {
        case ControlKind::Label:
            return {L"STATIC", common | SS_LEFT, 0};
        case ControlKind::Edit:
            return {L"EDIT", common | WS_TABSTOP | ES_AUTOHSCROLL | readOnly, WS_EX_CLIENTEDGE};
        case ControlKind::Button:
            return {L"BUTTON",
                    common | WS_TABSTOP | BS_PUSHBUTTON | (options & kWordWrap ? BS_MULTILINE : 0),
                    0};
        case ControlKind::GroupBox:
            // WS_EX_CONTROLPARENT lets the search for tab stops go into the box; without it the
            // controls inside would be skipped.
            return {L"BUTTON", common | BS_GROUPBOX, WS_EX_CONTROLPARENT};
        case ControlKind::ListBox:
            // Without LBS_NOINTEGRALHEIGHT the system would trim the list's height to whole rows.
            return {L"LISTBOX",
                    common | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS |
                        LBS_NOINTEGRALHEIGHT,
                    WS_EX_CLIENTEDGE};
        case ControlKind::Memo:
            // An edit control wraps only when it doesn't scroll sideways, so kWordWrap leaves out
            // both horizontal styles.
            return {L"EDIT",
                    common | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | readOnly |
                        (options & kVScroll ? WS_VSCROLL : 0) |
                        (options & kWordWrap ? 0 : ES_AUTOHSCROLL | WS_HSCROLL),
                    WS_EX_CLIENTEDGE};
    }
    return {};
}

}  // namespace

// In a work area from 0,0 to 1920,1040, a window of 800 by 600 goes to 560,220. One 2000 wide
// would get -40, which is raised to the desktop's left edge so that the caption's start stays
// visible.
POINT CentredOrigin(const RECT& workArea, SIZE size, POINT desktopTopLeft) {
    const LONG left = (workArea.right - workArea.left - size.cx) / 2;
    const LONG top = (workArea.bottom - workArea.top - size.cy) / 2;
    return {std::max(left, desktopTopLeft.x), std::max(top, desktopTopLeft.y)};
}

TForm::TForm(const FormParams& params) {
    RegisterFormClass(params.className, &StaticWndProc);
    font_ = CreateFontW(params.fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, params.fontName);

    RECT frame{0, 0, params.clientWidth, params.clientHeight};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
    // The adjusted rectangle starts at negative coordinates, so the outer size is the difference
    // of its edges.
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const POINT origin = CentredOrigin(
        workArea, size, {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)});

    // Passing `this` lets StaticWndProc tie the window to the form while CreateWindowExW is still
    // running.
    hwnd_ =
        CreateWindowExW(0, params.className, Wide(params.caption), kFormStyle, origin.x, origin.y,
                        size.cx, size.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!hwnd_) throw Failure(u"Unable to create a window");
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    if (Application) {
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(Application->Icon()));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL,
                     reinterpret_cast<LPARAM>(Application->SmallIcon()));
    }
    // A fixed frame without a maximise button offers neither command.
    HMENU systemMenu = GetSystemMenu(hwnd_, FALSE);
    DeleteMenu(systemMenu, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(systemMenu, SC_SIZE, MF_BYCOMMAND);
}

// The window goes first, while its children's wrappers still exist to take their last messages,
// and the font goes after the controls that use it. If the window was destroyed earlier,
// WM_NCDESTROY has already cleared hwnd_.
TForm::~TForm() {
    if (hwnd_) DestroyWindow(hwnd_);
    components_.clear();
    if (font_) DeleteObject(font_);
}

// The first call only records the control; the real focus moves there when showing the window
// activates it and RestoreFocus runs.
void TForm::Show() {
    // The first control of the tab order takes the focus.
    if (!focusedControl_) SetFocusedControl(GetNextDlgTabItem(hwnd_, nullptr, FALSE));
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    UpdateWindow(hwnd_);
}

void TForm::SelectFirst(bool backwards) {
    HWND first = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    // The search wraps round, so the tab stop before the first is the last: with A, B and C, going
    // backwards selects C.
    HWND target = backwards && first ? GetNextDlgTabItem(hwnd_, first, TRUE) : first;
    if (target) SetFocus(target);
}

TControl* TForm::FindComponent(std::u16string_view name) const {
    for (const auto& [componentName, control] : components_) {
        if (componentName == name) return control.get();
    }
    return nullptr;
}

TControl& TForm::CreateControl(ControlKind kind, std::u16string_view name, const char16_t* parent,
                               Bounds bounds, const char16_t* caption, unsigned options,
                               int itemHeight) {
    const ControlStyle style = StyleOf(kind, options);
    CreateParams params;
    params.className = style.className;
    params.text = caption ? caption : u"";
    params.style = style.style;
    params.exStyle = style.exStyle;
    params.bounds = bounds;
    // A named parent must have been created before this call; a null name puts the control on the
    // form itself.
    params.parent = parent ? FindComponent(parent)->Handle() : hwnd_;
    params.id = nextId_++;
    params.font = font_;

    std::unique_ptr<TControl> control;
    switch (kind) {
        case ControlKind::Label:
            control = std::make_unique<TLabel>(std::move(params));
            break;
        case ControlKind::Edit:
            control = std::make_unique<TEdit>(std::move(params), (options & kAutoSelect) != 0);
            break;
        case ControlKind::Button:
            control = std::make_unique<TButton>(std::move(params));
            break;
        case ControlKind::GroupBox:
            control = std::make_unique<TGroupBox>(std::move(params));
            break;
        case ControlKind::ListBox:
            control = std::make_unique<TListBox>(std::move(params), itemHeight);
            break;
        case ControlKind::Memo:
            control = std::make_unique<TMemo>(std::move(params));
            break;
    }
    // The wrapper lives on the heap, so the returned reference stays valid when components_ grows.
    components_.emplace_back(std::u16string(name), std::move(control));
    return *components_.back().second;
}

LRESULT CALLBACK TForm::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* form = static_cast<TForm*>(create->lpCreateParams);
        // CreateWindowExW has not returned yet, but the messages that follow during creation
        // already use hwnd_.
        form->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, when no form is attached yet.
    if (!form) return DefWindowProcW(hwnd, msg, wParam, lParam);
    // This is the window's last message. Clearing both links keeps the form from using, or
    // destroying again, a handle that is gone.
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        form->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    return Guarded([&] { return form->WndProc(msg, wParam, lParam); });
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (RouteToControl(msg, wParam, lParam, result)) return result;
    switch (msg) {
        // Kept from DefWindowProcW, which would set the focus to the form itself on activation.
        case WM_ACTIVATE:
            OnActivate(wParam);
            return 0;
        case WM_SETFOCUS:
            OnSetFocus();
            return 0;
        case WM_SIZE:
            OnSize(wParam);
            return DefWindowProcW(hwnd_, msg, wParam, lParam);
        case kControlFocused:
            OnControlFocused(reinterpret_cast<HWND>(wParam));
            return 0;
        case kControlDefocusing:
            OnControlDefocusing(reinterpret_cast<HWND>(wParam));
            return 0;
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
}

// The system makes the form active and gives it the focus in an order of its
// own (activation, the frame's focus, a restore from the taskbar). Each of
// these gives the focus back to the control that had it; repeating it
// changes nothing.
void TForm::OnActivate(WPARAM wParam) {
    // A nonzero high word means the window is minimised; the focus then waits for the restore,
    // which OnSize handles.
    if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) RestoreFocus();
}

void TForm::OnSetFocus() {
    RestoreFocus();
}

void TForm::OnSize(WPARAM wParam) {
    // SetFocus would also activate the window, so a restore that leaves it inactive must not get
    // that far.
    if (wParam == SIZE_RESTORED && GetActiveWindow() == hwnd_) RestoreFocus();
}

void TForm::OnControlFocused(HWND control) {
    SetFocusedControl(control);
}

void TForm::OnControlDefocusing(HWND control) {
    // The control may be a container, so a focused control anywhere inside it counts too. The
    // record must be cleared before SetFocus: that call sends WM_SETFOCUS at once, and
    // RestoreFocus would hand the focus straight back to the control, which is still enabled at
    // this point.
    if (focusedControl_ && (focusedControl_ == control || IsChild(control, focusedControl_))) {
        SetFocusedControl(nullptr);
    }
    SetFocus(hwnd_);
}

// Tells each wrapper, not just the two affected, so that any of them can adjust its look to the
// new focus.
void TForm::SetFocusedControl(HWND control) {
    focusedControl_ = control;
    for (const auto& component : components_) component.second->FocusChanged(control);
}

void TForm::RestoreFocus() {
    if (IsIconic(hwnd_)) return;
    // The remembered control may have been destroyed or disabled since. The IsChild test also
    // rejects a handle that the system has reused for a window elsewhere. The form itself then
    // takes the focus.
    if (focusedControl_ && !(IsWindow(focusedControl_) && IsChild(hwnd_, focusedControl_) &&
                             IsWindowEnabled(focusedControl_))) {
        SetFocusedControl(nullptr);
    }
    HWND target = focusedControl_ ? focusedControl_ : hwnd_;
    // SetFocus on the form brings WM_SETFOCUS and so this method again; the comparison ends that
    // loop, since the focus is by then on the target.
    if (GetFocus() != target) SetFocus(target);
}

// Runs inside DestroyWindow, so also when ~TForm destroys the window; hwnd_ is still set, as
// WM_NCDESTROY comes later.
void TForm::OnDestroy() {
    if (OnDestroyed) OnDestroyed();
}

}  // namespace wksbind::ui
