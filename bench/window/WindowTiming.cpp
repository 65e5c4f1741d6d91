// Times the Read command of WksBind.exe from another process: how long the
// window is busy reading a large workstation file into its list, with the
// sorted mode off and on, and how long switching the sorted mode on takes.
//   window_timing <WksBind.exe> <workstation file> [rounds]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    std::exit(1);
}

template <class Ready>
void WaitFor(Ready ready, const char* what) {
    for (int waited = 0; waited < 60000; waited += 20) {
        if (ready()) return;
        Sleep(20);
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
    HWND found;
};

HWND FindMainWindow(DWORD process) {
    Search search{process, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM lParam) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lParam);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->process && ClassOf(hwnd) == L"TForm1" && IsWindowVisible(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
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

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

// Clicks `button` and returns how long the window took to handle the click:
// BM_CLICK sent across processes returns when the command has run.
double TimeClick(HWND button) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    SendMessageW(button, BM_CLICK, 0, 0);
    QueryPerformanceCounter(&end);
    return Milliseconds(start, end);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) Fail("usage: window_timing <WksBind.exe> <workstation file> [rounds]");
    const std::wstring program = WindowsPath(argv[1]);
    const std::wstring file = WindowsPath(argv[2]);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        Fail("WksBind.exe did not start");
    }
    HWND form = nullptr;
    WaitFor([&] { return (form = FindMainWindow(process.dwProcessId)) != nullptr; }, "main window");
    const HWND group = FindWindowExW(form, nullptr, L"Button", L"读取MAC地址和IP地址");
    const HWND edit = FindWindowExW(form, nullptr, L"Edit", nullptr);
    const HWND read = FindWindowExW(group, nullptr, L"Button", L"读取到下面列表中");
    const HWND sorted = FindWindowExW(group, nullptr, L"Button", L"排序");
    const HWND unsorted = FindWindowExW(group, nullptr, L"Button", L"不排序");
    if (!group || !edit || !read || !sorted || !unsorted) Fail("controls");

    // The path as the open dialog would leave it.
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    EnableWindow(read, TRUE);

    auto list = [&] { return FindWindowExW(group, nullptr, L"ListBox", nullptr); };
    std::printf("%-34s %10s %10s\n", "step", "best ms", "rows");
    const struct {
        const char* what;
        HWND before;  // mode switch before each timed read
    } modes[] = {{"read, sorted mode off", unsorted}, {"read, sorted mode on", sorted}};
    for (const auto& mode : modes) {
        double best = 1e30;
        for (int round = 0; round < rounds; ++round) {
            SendMessageW(mode.before, BM_CLICK, 0, 0);
            best = std::min(best, TimeClick(read));
        }
        std::printf("%-34s %10.1f %10ld\n", mode.what, best,
                    static_cast<long>(SendMessageW(list(), LB_GETCOUNT, 0, 0)));
    }
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        SendMessageW(unsorted, BM_CLICK, 0, 0);
        best = std::min(best, TimeClick(sorted));
    }
    std::printf("%-34s %10.1f %10ld\n", "sorted mode on, list full", best,
                static_cast<long>(SendMessageW(list(), LB_GETCOUNT, 0, 0)));

    PostMessageW(form, WM_CLOSE, 0, 0);
    WaitForSingleObject(process.hProcess, 30000);
    return 0;
}
