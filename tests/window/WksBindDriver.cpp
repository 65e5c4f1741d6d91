// Runs the built WksBind.exe end to end from another process: start it,
// choose a workstation file, read it from the keyboard, follow the focus
// through a minimise and restore, make the arp -s batch, save it, compare the
// saved bytes, close the window and check the exit code. With --show it only
// reads the file given and leaves the program running.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// WaitFor uses it as its limit, Text as the timeout of its WM_GETTEXT, and main for the final wait
// on the process.
const DWORD kPatience = 30000;  // milliseconds for each step

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    std::exit(1);
}

// Prints a line for each passed check, so the last "ok" in the output tells how far a run came
// before it stopped.
void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
    std::printf("ok: %s\n", what);
}

// Polls `ready` until it gives true or patience runs out.
template <class Ready>
bool WaitFor(Ready ready) {
    // Counts only the sleeps: 30000 / 50 makes at most 600 tries, and time spent inside `ready`
    // comes on top.
    for (DWORD waited = 0; waited < kPatience; waited += 50) {
        if (ready()) return true;
        Sleep(50);
    }
    return false;
}

// Sends WM_GETTEXT itself because GetWindowTextW does not fetch a control's text from another
// process. Text beyond 2047 characters is cut, and a timeout leaves the zeroed buffer, which gives
// an empty string.
std::wstring Text(HWND hwnd) {
    wchar_t buffer[2048] = {};
    SendMessageTimeoutW(hwnd, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL,
                        kPatience, nullptr);
    return buffer;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetClassNameW(hwnd, buffer, 256);
    return buffer;
}

// Passed through the LPARAM of EnumWindows: the caller fills `process` and `owner`, the callback
// sets `found`, which stays null without a match. IsMainWindow looks only at `process`,
// IsOwnedDialog only at `owner`.
struct Search {
    DWORD process;
    HWND owner;
    HWND found;
};

BOOL CALLBACK IsMainWindow(HWND hwnd, LPARAM lParam) {
    auto* s = reinterpret_cast<Search*>(lParam);
    // Receives the id of the process that owns the window, not an owner window.
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == s->process && ClassOf(hwnd) == L"TForm1" && IsWindowVisible(hwnd)) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindMainWindow(DWORD process) {
    Search search{process, nullptr, nullptr};
    EnumWindows(IsMainWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK IsOwnedDialog(HWND hwnd, LPARAM lParam) {
    auto* s = reinterpret_cast<Search*>(lParam);
    // #32770 is the system's window class for dialogs, shared by message boxes and file dialogs,
    // so the owner is what ties a match to this form.
    if (ClassOf(hwnd) == L"#32770" && IsWindowVisible(hwnd) &&
        GetWindow(hwnd, GW_OWNER) == s->owner) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND FindDialog(DWORD process, HWND owner) {
    Search search{process, owner, nullptr};
    EnumWindows(IsOwnedDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Looks only among the direct children of `parent`, so controls inside the group box need the
// group as parent. A null caption matches any text, and a caption must include the "&" of a
// mnemonic.
HWND Child(HWND parent, const wchar_t* className, const wchar_t* caption) {
    return FindWindowExW(parent, nullptr, className, caption);
}

// Presses a button of the other process without waiting for its command.
void Press(HWND button) {
    // A sent click would return only after the modal dialog its command opens has closed, and it
    // is this driver that has to close it.
    PostMessageW(button, BM_CLICK, 0, 0);
}

HWND WaitForDialog(DWORD process, HWND owner, const char* what) {
    HWND dialog = nullptr;
    Check(WaitFor([&] { return (dialog = FindDialog(process, owner)) != nullptr; }), what);
    return dialog;
}

void AnswerFileDialog(DWORD process, HWND owner, const std::wstring& path) {
    HWND dialog = WaitForDialog(process, owner, "file dialog shown");
    HWND name = GetDlgItem(dialog, 0x47C);
    // The name box may have either id: the second is used when the first control is missing or
    // hidden.
    if (!name || !IsWindowVisible(name)) name = GetDlgItem(dialog, 0x480);
    // Sent, so the path is in the box before the OK posted next is handled.
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    // Waits for the window to be gone, otherwise the next FindDialog could find this same dialog
    // again.
    Check(WaitFor([&] { return !IsWindow(dialog); }), "file dialog closed");
}

void AnswerMessageBox(DWORD process, HWND owner, const std::wstring& text) {
    HWND box = WaitForDialog(process, owner, "message box shown");
    Check(Text(GetDlgItem(box, 0xFFFF)) == text, "message box text");
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    Check(WaitFor([&] { return !IsWindow(box); }), "message box closed");
}

// The window that has the keyboard focus in the program's thread.
HWND FocusOf(DWORD thread) {
    // GetFocus sees only the calling thread's own input queue, so the focus of another process is
    // asked for here; cbSize must be set before the call.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

// Presses a key in the focused window of the program, through its loop.
void PressKey(DWORD thread, UINT vk) {
    HWND focus = FocusOf(thread);
    // Posted, not sent: only queued messages pass through the program's loop and its PreTranslate,
    // where Tab is handled. Both go to the window focused before the press, even if the key down
    // moves the focus.
    PostMessageW(focus, WM_KEYDOWN, vk, 1);
    PostMessageW(focus, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001));
}

// The text of a list box's row.
std::wstring Row(HWND list, int index) {
    // LB_ERR, the reply for an index past the last row, gives an empty text, so a poll can compare
    // rows before they exist. The extra character takes the terminator and is cut off afterwards.
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, index, 0);
    if (length == LB_ERR) return L"";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

bool Framed(HWND button) {
    return (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

// A host path under Wine's drive Z:, or a Windows path as it is.
std::wstring WindowsPath(const char* path) {
    // For example /tmp/wks.ini becomes Z:\tmp\wks.ini, while C:\wks.ini comes out unchanged.
    std::wstring result;
    if (path[0] == '/') result = L"Z:";
    for (const char* p = path; *p; ++p) result.push_back(*p == '/' ? L'\\' : wchar_t(*p));
    return result;
}

// Binary mode keeps CR LF as stored, which the comparison in main relies on. A file that cannot be
// opened gives an empty string.
std::string ReadAll(const std::wstring& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Starts the program, reads `ini` into its list and leaves it running (for a
// screenshot).
int Show(const std::wstring& program, const std::wstring& ini) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a modifiable string; the quotes
    // keep a path with spaces together as one argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    Check(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         nullptr, &startup, &process) != FALSE,
          "WksBind.exe started");
    HWND form = nullptr;
    Check(WaitFor([&] { return (form = FindMainWindow(process.dwProcessId)) != nullptr; }),
          "main window shown");
    HWND group = Child(form, L"Button", L"读取MAC地址和IP地址");
    HWND edit = Child(form, L"Edit", nullptr);
    HWND open = Child(form, L"Button", L"打开(&O)");
    HWND read = Child(group, L"Button", L"读取到下面列表中");
    HWND list = Child(group, L"ListBox", nullptr);
    Check(group && edit && open && read && list, "controls found");
    Press(open);
    AnswerFileDialog(process.dwProcessId, form, ini);
    Check(WaitFor([&] { return Text(edit) == ini && IsWindowEnabled(read); }), "path shown");
    Press(read);
    Check(WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) > 0; }), "rows read");
    // Closing the handles only gives up the driver's hold on them; the program runs on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[2]) == "--show")
        return Show(WindowsPath(argv[1]), WindowsPath(argv[3]));
    if (argc != 2) Fail("usage: wksbind_driver <path of WksBind.exe> [--show <wks.ini>]");
    std::wstring program = WindowsPath(argv[1]);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of runs at the same time apart.
    const std::wstring folder =
        std::wstring(temp) + L"wksbind-e2e-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring ini = folder + L"\\wks.ini";
    const std::wstring batch = folder + L"\\MACIP.BAT";
    std::ofstream(ini.c_str(), std::ios::binary)
        << "[001A2B3C4D5E]\r\nIpAddr=192.168.0.9\r\n[001A2B3C4D5F]\r\nIpAddr=192.168.0.10\r\n";

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    Check(CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         folder.c_str(), &startup, &process) != FALSE,
          "WksBind.exe started");
    const DWORD pid = process.dwProcessId;

    HWND form = nullptr;
    Check(WaitFor([&] { return (form = FindMainWindow(pid)) != nullptr; }), "main window shown");
    Check(Text(form) == L"读取锐起无盘配置文件中的MAC地址和IP地址", "window caption");
    HWND group = Child(form, L"Button", L"读取MAC地址和IP地址");
    HWND edit = Child(form, L"Edit", nullptr);
    HWND open = Child(form, L"Button", L"打开(&O)");
    HWND read = Child(group, L"Button", L"读取到下面列表中");
    HWND list = Child(group, L"ListBox", nullptr);
    HWND arp = Child(group, L"Button", L"arp -s");
    HWND saveBatch = Child(group, L"Button", L"保存批处理");
    HWND sort = Child(group, L"Button", L"排序");
    HWND unsort = Child(group, L"Button", L"不排序");
    HWND router = Child(group, L"Button", L"飞鱼星格式");
    Check(group && edit && open && read && list && arp && saveBatch && sort && unsort && router,
          "controls found");
    Check(!IsWindowEnabled(read), "read button disabled at start");

    // A failed read: the error box carries the title made from the file name.
    const std::wstring missing = folder + L"\\missing.ini";
    Press(open);
    AnswerFileDialog(pid, form, missing);
    Check(WaitFor([&] { return Text(edit) == missing && IsWindowEnabled(read); }),
          "missing path shown");
    Press(read);
    HWND errorBox = WaitForDialog(pid, form, "error box shown");
    // ApplicationTitle turns WksBind.exe into Wksbind.
    Check(Text(errorBox) == L"Wksbind", "error box caption is the application title");
    const std::wstring openFailure = L"Cannot open file \"" + missing + L"\". ";
    Check(Text(GetDlgItem(errorBox, 0xFFFF)).compare(0, openFailure.size(), openFailure) == 0,
          "error box text");
    PostMessageW(errorBox, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(errorBox, IDOK)));
    Check(WaitFor([&] { return !IsWindow(errorBox) && IsWindowEnabled(read); }),
          "error box closed, read button enabled again");

    Press(open);
    AnswerFileDialog(pid, form, ini);
    Check(WaitFor([&] { return Text(edit) == ini && IsWindowEnabled(read); }),
          "path shown and read button enabled");

    // Read with Space on the focused read button: the button is disabled
    // while it reads, so the window itself takes the focus, and Tab goes on
    // from the first control.
    const DWORD thread = process.dwThreadId;
    Check(WaitFor([&] { return FocusOf(thread) == open && Framed(open); }),
          "focus back on the open button after its dialog, which shows the frame");
    PressKey(thread, VK_TAB);
    Check(WaitFor([&] { return FocusOf(thread) == read && Framed(read) && !Framed(open); }),
          "Tab moves the focus and the frame to the read button");
    PressKey(thread, VK_SPACE);
    Check(WaitFor([&] { return SendMessageW(list, LB_GETCOUNT, 0, 0) == 2; }), "two rows read");
    Check(WaitFor([&] { return IsWindowEnabled(read) && FocusOf(thread) == form; }),
          "the window has the focus after the read");
    Check(!Framed(read), "no button shows the frame");
    PressKey(thread, VK_TAB);
    Check(WaitFor([&] { return FocusOf(thread) == edit; }), "Tab goes to the path box");

    // A selected row keeps the focus through a minimise and restore.
    for (HWND next : {open, read, list}) {
        // PressKey posts to whatever has the focus when it is called, so each Tab must have taken
        // effect before the next one.
        PressKey(thread, VK_TAB);
        Check(WaitFor([&] { return FocusOf(thread) == next; }), "Tab on to the list");
    }
    PressKey(thread, VK_DOWN);
    Check(WaitFor([&] {
              return FocusOf(thread) == list && SendMessageW(list, LB_GETCURSEL, 0, 0) >= 0;
          }),
          "a row selected in the focused list");
    PostMessageW(form, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    Check(WaitFor([&] { return IsIconic(form) != FALSE; }), "window minimised");
    PostMessageW(form, WM_SYSCOMMAND, SC_RESTORE, 0);
    Check(WaitFor([&] { return !IsIconic(form) && FocusOf(thread) == list; }),
          "focus back on the list after the restore");
    Check(!Framed(open), "the open button shows no frame");

    // The list sorted as text, and back in the order of the file.
    const std::wstring first = L"192.168.0.9 00-1A-2B-3C-4D-5E";
    const std::wstring second = L"192.168.0.10 00-1A-2B-3C-4D-5F";
    Check(Row(list, 0) == first && Row(list, 1) == second, "rows in file order");
    // Switching the sorted mode may make the list box anew.
    Press(sort);
    Check(WaitFor([&] {
              // The capture is by reference, so `list` holds the new handle once the poll
              // succeeds; the old one may be dead.
              list = Child(group, L"ListBox", nullptr);
              return Row(list, 0) == second && Row(list, 1) == first;
          }),
          "rows sorted as text");
    // Posted messages are handled in order, so by the time the router's box appears the unsorting
    // is done and the list can be fetched without polling.
    Press(unsort);
    Press(router);
    AnswerMessageBox(pid, form, L"生成飞鱼星路由器绑定MAC地址格式文本完成!");
    list = Child(group, L"ListBox", nullptr);
    Check(Row(list, 0) == second && Row(list, 1) == first, "unsorting keeps the present order");

    Press(arp);
    AnswerMessageBox(pid, form, L"生成arp -s绑定MAC地址格式文本完成!");

    Press(saveBatch);
    AnswerFileDialog(pid, form, batch);
    AnswerMessageBox(pid, form, L"文件保存到 " + batch + L" 完毕!");
    // The .10 line comes first because the list still has the order the sorting left.
    Check(ReadAll(batch) ==
              "@echo off\r\narp.exe -d\r\narp.exe -s 192.168.0.10 00-1A-2B-3C-4D-5F\r\n"
              "arp.exe -s 192.168.0.9 00-1A-2B-3C-4D-5E\r\nexit\r\n",
          "saved batch bytes");

    PostMessageW(form, WM_CLOSE, 0, 0);
    Check(WaitForSingleObject(process.hProcess, kPatience) == WAIT_OBJECT_0,
          "program ended after closing");
    // Starts at 1 so that a failed GetExitCodeProcess also fails the check.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    Check(exitCode == 0, "exit code 0");
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    // RemoveDirectoryW takes only an empty folder, so both files go first.
    DeleteFileW(ini.c_str());
    DeleteFileW(batch.c_str());
    RemoveDirectoryW(folder.c_str());
    return 0;
}
