/*
 * Builds the main window from a table of controls and runs the steps behind its buttons. Reading
 * the chosen ini file fills the list box, the two format buttons turn the list's rows into memo
 * text, and the save buttons write what the memo holds at that moment. No handler keeps a copy of
 * the data: the list box and the memo are the shared state, so the order of clicks decides the
 * result. A save straight after a read therefore writes the summary line, not the bindings.
 */
#include "window/Unit1.h"

#include "logic/BindingFormats.h"
#include "logic/TextFileOutput.h"
#include "logic/WorkstationReader.h"
#include "window/Application.h"

namespace wksbind {

// The extern declaration in the header gives this array external linkage; a namespace-scope const
// without it would be visible in this file only.
const wchar_t kDonationAddress[] = L"http://www.wksbind.net/Author.html";

std::unique_ptr<TForm1> Form1;

namespace {

using ui::ControlKind;

// The form definition, in creation order (also the tab order in each parent):
// kind, name, parent (nullptr: the form), left/top/width/height, caption,
// options, click handler, row height (list boxes).
// clang-format off
const ui::ControlDef<TForm1> kForm1Controls[] = {
    {ControlKind::Label, u"Label1", nullptr, {8, 11, 108, 13}, u"打开配置文件wks.ini:",
     ui::kNoOptions, nullptr, 0},
    {ControlKind::Edit, u"Edit1", nullptr, {130, 8, 241, 21}, u"",
     ui::kReadOnly | ui::kAutoSelect, nullptr, 0},
    {ControlKind::Button, u"Button1", nullptr, {383, 8, 57, 25}, u"打开(&O)",
     ui::kNoOptions, &TForm1::Button1Click, 0},
    {ControlKind::GroupBox, u"GroupBox1", nullptr, {8, 40, 432, 289}, u"读取MAC地址和IP地址",
     ui::kNoOptions, nullptr, 0},
    {ControlKind::Button, u"Button2", u"GroupBox1", {11, 24, 410, 25}, u"读取到下面列表中",
     ui::kDisabled, &TForm1::Button2Click, 0},
    {ControlKind::ListBox, u"ListBox1", u"GroupBox1", {8, 56, 337, 225}, nullptr,
     ui::kNoOptions, nullptr, 13},
    {ControlKind::Button, u"Button3", u"GroupBox1", {351, 56, 70, 25}, u"排序",
     ui::kNoOptions, &TForm1::Button3Click, 0},
    {ControlKind::Button, u"Button5", u"GroupBox1", {351, 87, 70, 25}, u"不排序",
     ui::kNoOptions, &TForm1::Button5Click, 0},
    {ControlKind::Button, u"Button4", u"GroupBox1", {351, 118, 70, 25}, u"arp -s",
     ui::kWordWrap, &TForm1::Button4Click, 0},
    {ControlKind::Button, u"Button6", u"GroupBox1", {351, 151, 70, 25}, u"飞鱼星格式",
     ui::kNoOptions, &TForm1::Button6Click, 0},
    {ControlKind::Button, u"Button7", u"GroupBox1", {351, 183, 70, 27}, u"保存批处理",
     ui::kNoOptions, &TForm1::Button7Click, 0},
    {ControlKind::Button, u"Button8", u"GroupBox1", {351, 216, 70, 27}, u"保存文本",
     ui::kNoOptions, &TForm1::Button8Click, 0},
    {ControlKind::Button, u"Button9", u"GroupBox1", {351, 249, 70, 27}, u"捐助(&P)",
     ui::kNoOptions, &TForm1::Button9Click, 0},
    {ControlKind::Memo, u"Memo1", nullptr, {8, 336, 433, 175}, nullptr,
     ui::kReadOnly | ui::kVScroll | ui::kWordWrap, nullptr, 0},
};
// clang-format on

const ui::FormParams kForm1Params{
    L"TForm1", u"读取锐起无盘配置文件中的MAC地址和IP地址", 448, 519, L"Tahoma", -11,
};

// Enables a button again when the scope ends, however it ends.
class EnableOnExit {
  public:
    explicit EnableOnExit(ui::TButton& button) : button_(button) {}
    ~EnableOnExit() { button_.SetEnabled(true); }
    EnableOnExit(const EnableOnExit&) = delete;
    EnableOnExit& operator=(const EnableOnExit&) = delete;

  private:
    // Not owned: the button must outlive the guard.
    ui::TButton& button_;
};

}  // namespace

TForm1::TForm1() : ui::TForm(kForm1Params) {
    // Must come before the lookups below, which search the controls made here.
    CreateControls(kForm1Controls);
    // Find casts without checking, so each type asked for must match the kind in the control's
    // table row; a name that is not in the table gives nullptr.
    Label1 = Find<ui::TLabel>(u"Label1");
    Edit1 = Find<ui::TEdit>(u"Edit1");
    Button1 = Find<ui::TButton>(u"Button1");
    GroupBox1 = Find<ui::TGroupBox>(u"GroupBox1");
    Button2 = Find<ui::TButton>(u"Button2");
    ListBox1 = Find<ui::TListBox>(u"ListBox1");
    Button3 = Find<ui::TButton>(u"Button3");
    Button5 = Find<ui::TButton>(u"Button5");
    Button4 = Find<ui::TButton>(u"Button4");
    Button6 = Find<ui::TButton>(u"Button6");
    Button7 = Find<ui::TButton>(u"Button7");
    Button8 = Find<ui::TButton>(u"Button8");
    Button9 = Find<ui::TButton>(u"Button9");
    Memo1 = Find<ui::TMemo>(u"Memo1");
}

void TForm1::Inform(const std::u16string& text, const char16_t* caption, UINT icon) const {
    MessageBoxW(Handle(), ui::Wide(text), reinterpret_cast<const wchar_t*>(caption), MB_OK | icon);
}

void TForm1::Button1Click(ui::TControl* /*Sender*/) {
    OpenDlg.Title = u"打开锐起配置文件WKS.INI";
    OpenDlg.FileName = u"";
    OpenDlg.Filter = u"配置文件(*.ini)|*.ini";
    // Cancelling leaves Edit1 and Button2 as they were, so a path chosen earlier can still be
    // read.
    if (!OpenDlg.Execute(Handle())) return;
    Edit1->SetText(OpenDlg.FileName);
    // The table starts Button2 disabled, so no read can be clicked before Edit1 holds a path.
    Button2->SetEnabled(true);
}

void TForm1::Button2Click(ui::TControl* /*Sender*/) {
    Button1->SetEnabled(false);
    Button2->SetEnabled(false);
    EnableOnExit enableButton1(*Button1);  // runs second
    EnableOnExit enableButton2(*Button2);  // runs first

    // Read before anything is cleared: if this throws, the old list and memo stay, and the guards
    // still enable both buttons.
    const Lines bindings = ReadWorkstationFile(Edit1->Text());
    ListBox1->Clear();
    Memo1->Clear();
    ListBox1->AddAll(bindings);
    // Counts the rows in the box itself. With 12 rows the memo gets SummaryLine(12); with none it
    // stays empty.
    const int count = ListBox1->Count();
    if (count > 0) Memo1->Add(SummaryLine(static_cast<unsigned long long>(count)));
}

void TForm1::Button3Click(ui::TControl* /*Sender*/) {
    // Leaves the memo alone, as Button5Click does: text generated earlier keeps its order until a
    // format button is clicked again.
    ListBox1->SetSorted(true);
}

void TForm1::Button5Click(ui::TControl* /*Sender*/) {
    ListBox1->SetSorted(false);
}

void TForm1::Button4Click(ui::TControl* /*Sender*/) {
    const Lines bindings = ListBox1->Items();
    // Runs for an empty list too, so the memo is replaced either way; only the message depends on
    // there being rows.
    Memo1->SetLines(BuildArpScript(bindings));
    if (!bindings.empty())
        Inform(u"生成arp -s绑定MAC地址格式文本完成!", u"提示", MB_ICONINFORMATION);
}

void TForm1::Button6Click(ui::TControl* /*Sender*/) {
    // Cleared before the empty check, so an empty list leaves an empty memo instead of the
    // previous text.
    Memo1->Clear();
    const Lines bindings = ListBox1->Items();
    if (bindings.empty()) return;
    Memo1->SetLines(BuildRouterList(bindings));
    Inform(u"生成飞鱼星路由器绑定MAC地址格式文本完成!", u"提示", MB_ICONINFORMATION);
}

void TForm1::Save(const char16_t* title, const char16_t* fileName, const char16_t* filter,
                  FileKind kind) {
    // Both save buttons share SaveDlg, so all three fields are set on each call; otherwise one
    // button would show the other's settings.
    SaveDlg.Title = title;
    SaveDlg.FileName = fileName;
    SaveDlg.Filter = filter;
    if (!SaveDlg.Execute(Handle())) {
        Inform(u"没有保存文件", u"提示", MB_ICONERROR);
        return;
    }
    // FileName now holds the user's choice instead of the suggested name. If the write throws, the
    // completion message below is skipped.
    SaveTextLines(SaveDlg.FileName, Memo1->GetLines(), kind);
    Inform(u"文件保存到 " + SaveDlg.FileName + u" 完毕!", u"保存完成", MB_ICONINFORMATION);
}

void TForm1::Button7Click(ui::TControl* /*Sender*/) {
    Save(u"保存为批处理文件", u"MACIP.BAT", u"批处理文件(*.bat)|*.bat", FileKind::Batch);
}

void TForm1::Button8Click(ui::TControl* /*Sender*/) {
    Save(u"保存为文本文件", u"MACIP.TXT", u"文本文件(*.TXT)|*.txt", FileKind::Text);
}

void TForm1::Button9Click(ui::TControl* /*Sender*/) {
    // The application's hidden window owns the shell call, as it owns nothing
    // that the browser could block.
    HWND owner = ui::Application ? ui::Application->Handle() : Handle();
    // Inside the class this name finds the member pointer, not the global function, so a
    // replacement put there is what gets called.
    ShellExecute(owner, L"Open", kDonationAddress, nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace wksbind
