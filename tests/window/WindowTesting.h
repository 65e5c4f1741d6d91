// Helpers for driving the real main window in-process: reading controls,
// pressing keys through the message loop's keyboard handling, and answering
// the modal message boxes and file dialogs that commands show.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "window/Application.h"
#include "window/Unit1.h"

namespace wksbind::testing {

std::u16string WindowText(HWND hwnd);
std::u16string ClassName(HWND hwnd);
// The window's rectangle in its parent's client coordinates.
RECT RectInParent(HWND hwnd);
// UTF-8 spelling of a UTF-16 text, for messages.
std::string U8(std::u16string_view text);

// Handles every waiting message as the program's loop does.
void PumpMessages();
// Removes a WM_QUIT left by a closed main form.
void DrainQuit();

// Sends a key press (down and up) to the focused window through the loop.
void PressKey(UINT vk, bool shift = false);
// Alt plus a letter, as the loop sees it.
void PressAlt(char16_t letter);

// What a modal dialog owned by the main window showed.
struct SeenDialog {
    bool messageBox = false;
    HWND owner = nullptr;
    std::u16string caption;
    std::u16string text;       // message box text
    UINT icon = 0;             // MB_ICONINFORMATION, MB_ICONERROR, ... as far as recognised
    bool okOnly = false;       // message box with a single OK button
    std::u16string fileName;   // file dialog: initial text of the file-name box
    std::u16string fileTypes;  // file dialog: the file-type entries, "|"-joined
    bool readOnlyBoxShown = false;
    bool sizable = false;
};

// How to answer the next dialog.
struct Answer {
    enum Action { kOk, kCancel } action = kOk;
    std::u16string fileName;  // typed into a file dialog before OK

    static Answer Ok() { return {kOk, {}}; }
    static Answer File(std::u16string name) { return {kOk, std::move(name)}; }
    static Answer Cancel() { return {kCancel, {}}; }
};

// Watches, from a thread timer, for modal dialogs owned by `owner` (the timer
// runs inside their modal loops), records each and answers it with the next
// answer; a dialog beyond the answers is recorded and dismissed.
class DialogAnswerer {
  public:
    DialogAnswerer(HWND owner, std::vector<Answer> answers);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    const std::vector<SeenDialog>& Seen() const { return seen_; }

  private:
    static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
    void Poll();
    void AnswerMessageBox(HWND box, const Answer& answer);
    void AnswerFileDialog(HWND dialog, const Answer& answer);

    HWND owner_;
    std::vector<Answer> answers_;
    size_t next_ = 0;
    std::vector<SeenDialog> seen_;
    HWND answered_ = nullptr;
    UINT_PTR timer_ = 0;
    static DialogAnswerer* active_;
};

// A fresh application object and main window, shown, for each test.
class Form1Test : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Clicks the button as the user would and answers the dialogs that the
    // command shows, in order. Returns what they showed.
    std::vector<SeenDialog> Click(ui::TButton* button, std::vector<Answer> answers = {});
    // Chooses `path` in the open dialog and reads it; `answers` are for the
    // dialogs of the read (an error box).
    std::vector<SeenDialog> OpenAndRead(const std::u16string& path,
                                        std::vector<Answer> answers = {});

    TForm1& Form() { return *form_; }
    HWND FormHandle() { return form_->Handle(); }

    std::unique_ptr<ui::TApplication> app_;
    std::unique_ptr<TForm1> form_;
};

}  // namespace wksbind::testing
