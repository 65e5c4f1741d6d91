/*
 * Keeps the application-wide state and runs the thread's message loop. The constructor initialises
 * OLE, derives the title from the program's path, loads the icons and puts the object in the
 * global `Application`; the destructor undoes this and puts the previous object back. Run shows
 * the main form and offers each message to PreTranslate before dispatching it, until the form's
 * destruction posts WM_QUIT. Exceptions caught in window procedures come through HandleException
 * to ShowError, which uses the title and the main form kept here.
 */
#include "window/Application.h"

#include <ole2.h>

#include <exception>
#include <new>

#include "logic/Failure.h"
#include "logic/Utf.h"
#include "window/Controls.h"
#include "window/Forms.h"

namespace wksbind::ui {

TApplication* Application = nullptr;

namespace {

const wchar_t kApplicationClass[] = L"WksBindApplication";

std::u16string ProgramPath() {
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(path.data()),
                                          static_cast<DWORD>(path.size()));
        // A path that does not fit is cut and the buffer size returned, so only a smaller result
        // is complete; otherwise the buffer doubles, 260 to 520 characters and so on.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

HWND CreateApplicationWindow(HINSTANCE instance, const std::u16string& title) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // A window class can be registered only once in a process, so a second application object
    // finds the first one's.
    if (!GetClassInfoExW(instance, kApplicationClass, &wc)) {
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = instance;
        wc.lpszClassName = kApplicationClass;
        RegisterClassExW(&wc);
    }
    // Never shown: no taskbar button of its own.
    return CreateWindowExW(WS_EX_TOOLWINDOW, kApplicationClass, Wide(title), WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, instance, nullptr);
}

HICON LoadMainIcon(HINSTANCE instance, int size) {
    return static_cast<HICON>(
        LoadImageW(instance, L"MAINICON", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace

std::u16string ApplicationTitle(std::u16string_view programPath) {
    const size_t slash = programPath.rfind(u'\\');
    std::u16string_view name =
        slash == std::u16string_view::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find(u'.'));
    std::u16string title(name);
    if (title.size() > 1) {
        CharLowerBuffW(reinterpret_cast<wchar_t*>(title.data()) + 1,
                       static_cast<DWORD>(title.size() - 1));
    }
    return title;
}

void HandleException() noexcept {
    const std::u16string message = CurrentFailureMessage();
    if (Application) {
        Application->ShowError(message);
    } else {
        MessageBoxW(GetActiveWindow(), Wide(message), L"", MB_OK | MB_ICONERROR);
    }
}

// The members are initialised in the order of their declaration, so title_ is ready for the window
// and previous_ takes the old global before the body replaces it.
TApplication::TApplication(HINSTANCE instance)
    : instance_(instance),
      oleResult_(OleInitialize(nullptr)),
      title_(ApplicationTitle(ProgramPath())),
      icon_(LoadMainIcon(instance, 32)),
      smallIcon_(LoadMainIcon(instance, 16)),
      handle_(CreateApplicationWindow(instance, title_)),
      previous_(Application) {
    Application = this;
}

TApplication::~TApplication() {
    Application = previous_;
    if (handle_) DestroyWindow(handle_);
    if (icon_) DestroyIcon(icon_);
    if (smallIcon_) DestroyIcon(smallIcon_);
    if (SUCCEEDED(oleResult_)) OleUninitialize();
}

void TApplication::SetMainForm(TForm& form) {
    mainForm_ = &form;
    form.OnDestroyed = [] { PostQuitMessage(0); };
    // Read as the first form becomes the main form, so it must be set before that CreateForm.
    if (MainFormOnTaskBar) {
        HWND hwnd = form.Handle();
        SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                          GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    }
}

int TApplication::Run() {
    if (mainForm_) mainForm_->Show();
    MSG msg;
    // GetMessageW gives 0 for WM_QUIT and -1 on failure; both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (PreTranslate(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

bool TApplication::PreTranslate(MSG& msg) {
    if (!mainForm_ || !mainForm_->Handle()) return false;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        // Enter presses the focused button, as Space does.
        if (dynamic_cast<TButton*>(TControl::FromHandle(msg.hwnd))) {
            SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
            return true;
        }
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && msg.hwnd == mainForm_->Handle()) {
        // The form itself has the focus, and the dialog keys would only
        // ever go forwards from it.
        mainForm_->SelectFirst(GetKeyState(VK_SHIFT) < 0);
        return true;
    }
    // IsDialogMessageW dispatches what it uses by itself, so Run must not dispatch it again.
    return IsDialogMessageW(mainForm_->Handle(), &msg) != FALSE;
}

void TApplication::ShowError(const std::u16string& message) const noexcept {
    // Making the text can throw, for instance when memory is short; the fallback needs only a
    // literal and the finished title_.
    try {
        HWND owner = GetActiveWindow();
        if (!owner && mainForm_) owner = mainForm_->Handle();
        MessageBoxW(owner, Wide(FailureText(message)), Wide(title_), MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBoxW(GetActiveWindow(), L"Out of memory.", Wide(title_), MB_OK | MB_ICONERROR);
    }
}

}  // namespace wksbind::ui
