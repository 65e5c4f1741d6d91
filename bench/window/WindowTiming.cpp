// Times the commands of WksBind.exe from another process on one workstation
// file: how long the window is busy from the click until the result is shown
// (the list or the output area drawn, or the command's message box on the
// screen). Save is timed from the OK in the save dialog to the "保存完成" box.
//   window_timing <WksBind.exe> <workstation file> <saved file> [rounds]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    std::exit(1);
}

template <class Ready>
void WaitFor(Ready ready, const char* what) {
    for (int waited = 0; waited < 600000; ++waited) {
        if (ready()) return;
        Sleep(1);
    }
    Fail(what);
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t buffer[256] = {};
    GetClassNameW(hwnd, buffer, 256);
    return buffer;
}

struct Search {
    DWORD process;
    HWND owner;
    HWND found;
};

// The visible main window of `process` (owner nullptr), or a visible dialog
// that `owner` owns.
HWND FindWindowOf(DWORD process, HWND owner) {
    Search search{process, owner, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid != s->process || !IsWindowVisible(hwnd)) return TRUE;
            const bool wanted =
                s->owner ? ClassOf(hwnd) == L"#32770" && GetWindow(hwnd, GW_OWNER) == s->owner
                         : ClassOf(hwnd) == L"TForm1";
            if (!wanted) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A host path under Wine's drive Z:, or a Windows path as it is.
std::wstring WindowsPath(const char* path) {
    std::wstring result = path[0] == '/' ? L"Z:" : L"";
    for (const char* p = path; *p; ++p) result.push_back(*p == '/' ? L'\\' : wchar_t(*p));
    return result;
}

double Now() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class Program {
  public:
    Program(const std::wstring& path, const std::wstring& workstations) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + path + L"\"";
        if (!CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process_)) {
            Fail("WksBind.exe did not start");
        }
        WaitFor([&] { return (form_ = FindWindowOf(process_.dwProcessId, nullptr)) != nullptr; },
                "main window");
        group_ = FindWindowExW(form_, nullptr, L"Button", L"读取MAC地址和IP地址");
        const HWND edit = FindWindowExW(form_, nullptr, L"Edit", nullptr);
        if (!group_ || !edit) Fail("controls");
        // The path as the open dialog would leave it.
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(workstations.c_str()));
        EnableWindow(Button(L"读取到下面列表中"), TRUE);
    }
    ~Program() {
        PostMessageW(form_, WM_CLOSE, 0, 0);
        WaitForSingleObject(process_.hProcess, 30000);
    }

    HWND Button(const wchar_t* caption) const {
        HWND button = FindWindowExW(group_, nullptr, L"Button", caption);
        if (!button) Fail("button");
        return button;
    }
    long Rows() const {
        const HWND list = FindWindowExW(group_, nullptr, L"ListBox", nullptr);
        return static_cast<long>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    }
    // A command without a box: the click returns when it has run; then
    // whatever it changed is drawn.
    double Click(const wchar_t* caption) const {
        const double start = Now();
        SendMessageW(Button(caption), BM_CLICK, 0, 0);
        Drawn();
        return Now() - start;
    }
    // A command that ends in a message box: until the box is on the screen.
    double ClickUntilBox(const wchar_t* caption) const {
        const double start = Now();
        PostMessageW(Button(caption), BM_CLICK, 0, 0);
        const HWND box = WaitForBox();
        Drawn();
        const double busy = Now() - start;
        Dismiss(box);
        return busy;
    }
    // Save: the save dialog is answered with `path`. Gives the time from its
    // OK to the box, and from the dialog gone (the system's part of it, which
    // resolves the path, is done) to the box.
    std::pair<double, double> Save(const wchar_t* caption, const std::wstring& path) const {
        PostMessageW(Button(caption), BM_CLICK, 0, 0);
        const HWND dialog = WaitForBox();
        HWND name = GetDlgItem(dialog, 0x47C);                                  // cmb13
        if (!name || !IsWindowVisible(name)) name = GetDlgItem(dialog, 0x480);  // edt1
        SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        const double start = Now();
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        HWND box = nullptr;
        double closed = 0;
        WaitFor(
            [&] {
                if (!closed && !IsWindow(dialog)) closed = Now();
                box = FindWindowOf(process_.dwProcessId, form_);
                return box && box != dialog && GetDlgItem(box, 0xFFFF);
            },
            "saved box");
        const double end = Now();
        Dismiss(box);
        return {end - start, end - (closed ? closed : end)};
    }

  private:
    void Drawn() const {
        RedrawWindow(form_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        SendMessageW(form_, WM_NULL, 0, 0);
    }
    HWND WaitForBox() const {
        HWND box = nullptr;
        WaitFor([&] { return (box = FindWindowOf(process_.dwProcessId, form_)) != nullptr; },
                "dialog");
        return box;
    }
    void Dismiss(HWND box) const {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        WaitFor([&] { return !IsWindow(box); }, "box closed");
        SendMessageW(form_, WM_NULL, 0, 0);
    }

    PROCESS_INFORMATION process_{};
    HWND form_ = nullptr;
    HWND group_ = nullptr;
};

struct Best {
    double ms = 1e300;
    void Take(double value) { ms = std::min(ms, value); }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        Fail("usage: window_timing <WksBind.exe> <workstation file> <saved file> [rounds]");
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
    const Program program(WindowsPath(argv[1]), WindowsPath(argv[2]));
    const std::wstring saved = WindowsPath(argv[3]);

    Best read, readSorted, sort, unsort, arp, router, save, saveOwn;
    for (int round = 0; round < rounds; ++round) {
        program.Click(L"不排序");
        read.Take(program.Click(L"读取到下面列表中"));
        sort.Take(program.Click(L"排序"));
        unsort.Take(program.Click(L"不排序"));
        arp.Take(program.ClickUntilBox(L"arp -s"));
        router.Take(program.ClickUntilBox(L"飞鱼星格式"));
        const auto [fromOk, fromClosed] = program.Save(L"保存批处理", saved);
        save.Take(fromOk);
        saveOwn.Take(fromClosed);
        program.Click(L"排序");
        readSorted.Take(program.Click(L"读取到下面列表中"));
    }
    std::printf("%-28s %10s\n", "command", "best ms");
    const struct {
        const char* what;
        const Best& best;
    } results[] = {{"Read", read},
                   {"排序 (list full)", sort},
                   {"不排序 (list full)", unsort},
                   {"arp -s", arp},
                   {"飞鱼星格式", router},
                   {"Save (保存批处理), from OK", save},
                   {"  from the dialog gone", saveOwn},
                   {"Read, sorted mode on", readSorted}};
    for (const auto& result : results) std::printf("%-28s %10.1f\n", result.what, result.best.ms);
    std::printf("rows in the list: %ld\n", program.Rows());
    return 0;
}
