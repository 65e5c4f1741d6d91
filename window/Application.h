// The application object: COM set-up, title, icon, the message loop and the
// application-wide error box.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

namespace wksbind::ui {

class TForm;

// The title made from the program file's path: the name after the last "\",
// cut before its first ".", every character after the first in lower case.
// SAMPLE.EXE gives Sample, my.tool.exe gives my.
std::u16string ApplicationTitle(std::u16string_view programPath);

// Called inside a catch block of a window procedure: shows the exception in
// the application-wide error box. Nothing escapes it.
void HandleException() noexcept;

// Runs `body`, a window procedure's work. A failure that leaves it is shown in
// the error box and the procedure returns `onFailure`.
template <class Body>
LRESULT Guarded(Body&& body, LRESULT onFailure = 0) noexcept {
    try {
        return body();
    } catch (...) {
        HandleException();
        return onFailure;
    }
}

class TApplication {
  public:
    // Initialises COM and OLE for this thread, makes the title from the
    // program file's name, loads the icon MAINICON and creates the hidden
    // application window. Becomes the global `Application`.
    explicit TApplication(HINSTANCE instance);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Gives the main form a taskbar button of its own.
    bool MainFormOnTaskBar = false;

    // Confirms the COM initialisation of the constructor.
    void Initialize() const {}

    // Creates a form; the first one becomes the main form, whose destruction
    // ends the message loop.
    template <class Form>
    void CreateForm(std::unique_ptr<Form>& form) {
        form = std::make_unique<Form>();
        if (!mainForm_) SetMainForm(*form);
    }

    // Shows the main form and runs the message loop until it is closed.
    // Returns the exit code, always 0.
    int Run();
    // The loop's keyboard handling for one message: Enter on a button, Tab
    // on the form itself, then the dialog keys (Tab, Shift+Tab, arrows,
    // Alt+mnemonic). True when used.
    bool PreTranslate(MSG& msg);

    // The error box: text by FailureText, caption the title, MB_OK |
    // MB_ICONERROR, owned by the active window.
    void ShowError(const std::u16string& message) const noexcept;

    const std::u16string& Title() const { return title_; }
    HINSTANCE Instance() const { return instance_; }
    HICON Icon() const { return icon_; }
    HICON SmallIcon() const { return smallIcon_; }
    // The hidden top-level window of the application object.
    HWND Handle() const { return handle_; }
    TForm* MainForm() const { return mainForm_; }

  private:
    void SetMainForm(TForm& form);

    HINSTANCE instance_;
    HRESULT oleResult_;
    std::u16string title_;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;
    HWND handle_ = nullptr;
    TForm* mainForm_ = nullptr;
    TApplication* previous_;
};

// The application object of the running program (nullptr before there is one).
extern TApplication* Application;

}  // namespace wksbind::ui
