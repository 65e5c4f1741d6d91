// The main window: the path box, the binding list, the output text and the
// nine commands behind its buttons.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <memory>

#include "logic/TextFileOutput.h"
#include "window/Controls.h"
#include "window/Dialogs.h"
#include "window/Forms.h"

namespace wksbind {

// The page that the donate button opens. Change it here.
extern const wchar_t kDonationAddress[];

class TForm1 : public ui::TForm {
  public:
    TForm1();

    ui::TLabel* Label1;
    ui::TEdit* Edit1;
    ui::TButton* Button1;
    ui::TGroupBox* GroupBox1;
    ui::TButton* Button2;
    ui::TListBox* ListBox1;
    ui::TButton* Button3;
    ui::TButton* Button5;
    ui::TButton* Button4;
    ui::TButton* Button6;
    ui::TButton* Button7;
    ui::TButton* Button8;
    ui::TButton* Button9;
    ui::TMemo* Memo1;
    ui::TOpenDialog OpenDlg;
    ui::TSaveDialog SaveDlg;

    void Button1Click(ui::TControl* Sender);  // open
    void Button2Click(ui::TControl* Sender);  // read
    void Button3Click(ui::TControl* Sender);  // sort
    void Button4Click(ui::TControl* Sender);  // arp -s batch
    void Button5Click(ui::TControl* Sender);  // unsort
    void Button6Click(ui::TControl* Sender);  // router list
    void Button7Click(ui::TControl* Sender);  // save batch
    void Button8Click(ui::TControl* Sender);  // save text
    void Button9Click(ui::TControl* Sender);  // donate

    // The shell call behind the donate button; tests put a recorder here.
    using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    ShellExecuteFunction ShellExecute = ::ShellExecuteW;

  private:
    void Save(const char16_t* title, const char16_t* fileName, const char16_t* filter,
              FileKind kind);
    void Inform(const std::u16string& text, const char16_t* caption, UINT icon) const;
};

extern std::unique_ptr<TForm1> Form1;

}  // namespace wksbind
