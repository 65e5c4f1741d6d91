// Times single kinds of messages to the system's list box and multi-line
// edit control, made with the styles, size and font of the main window's
// binding list and output area, on COUNT binding lines:
//   message_costs [COUNT]     default 50000
// Each step prints its total and its cost per row.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Measures each step once with the performance counter, in seconds, and prints it through Time and
// Report. The controls belong to the thread that sends the messages, so SendMessageW calls their
// window procedures directly. The steps in main depend on their order: many work on the rows or
// text that the step before left in the control. The global row count sets both the amount of work
// and the divisor for the cost per row, so main reads it before anything is timed.
double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int rows = 50000;

// Half a second over 50000 rows prints as 500.0 ms and 10.00 us/row. The flush shows each result
// before the next step, which may be long, begins.
void Report(const char* what, double seconds) {
    std::printf("%-58s %9.1f ms %8.2f us/row\n", what, seconds * 1000, seconds * 1e6 / rows);
    std::fflush(stdout);
}

// Runs the step a single time, so whatever it changes in a control stays for the steps after it.
template <class Step>
void Time(const char* what, Step step) {
    const double start = Now();
    step();
    Report(what, Now() - start);
}

// Lines as the benchmark's workstation file gives them, in reading order.
std::vector<std::wstring> BindingLines(int count) {
    std::vector<std::wstring> lines;
    wchar_t buffer[64];
    for (int i = 1; i <= count; ++i) {
        swprintf(buffer, 64, L"10.0.%d.%d 00-1A-2B-%02X-%02X-%02X", i / 256, i % 256,
                 (i >> 16) & 255, (i >> 8) & 255, i & 255);
        lines.push_back(buffer);
    }
    return lines;
}

std::wstring ArpText(const std::vector<std::wstring>& lines) {
    std::wstring text = L"@echo off\r\narp -d\r\n";
    for (const auto& line : lines) text += L"arp.exe -s " + line + L"\r\n";
    return text;
}

std::wstring RouterText(const std::vector<std::wstring>& lines) {
    std::wstring text;
    // Each line is copied because the replacement changes it, while the caller's lines are still
    // needed with their hyphens.
    for (auto line : lines) {
        std::replace(line.begin(), line.end(), L'-', L':');
        text += line + L"\r\n";
    }
    return text;
}

struct Window {
    HWND frame;
    HWND group;
    HFONT font;
};

// With LBS_SORT, LB_ADDSTRING looks for each row's sorted place, while LB_INSERTSTRING puts the
// row where it is told even in a sorted list.
HWND MakeList(const Window& w, bool sorted) {
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, L"LISTBOX", L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOTIFY |
                                    LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | (sorted ? LBS_SORT : 0),
                                8, 56, 337, 225, w.frame, nullptr, nullptr, nullptr);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);
    SendMessageW(list, LB_SETITEMHEIGHT, 0, 13);
    return list;
}

// A multi-line edit control wraps words when it has no ES_AUTOHSCROLL, so wrapping is chosen by
// leaving that style and the horizontal scroll bar out.
HWND MakeMemo(const Window& w, bool wrap) {
    HWND memo =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
                            ES_READONLY | WS_VSCROLL | (wrap ? 0 : ES_AUTOHSCROLL | WS_HSCROLL),
                        8, 336, 433, 175, w.frame, nullptr, nullptr, nullptr);
    SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);
    // Zero asks for the largest limit the control allows, not for an empty text.
    SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);
    return memo;
}

// A subclass that finds its wrapper by a window property, as the window
// layer's controls do.
WNDPROC listProc = nullptr;
LRESULT CALLBACK PropertySubclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    volatile HANDLE wrapper = GetPropW(hwnd, L"MessageCosts.Wrapper");
    (void)wrapper;
    // A procedure taken from SetWindowLongPtrW may be a special handle and not a plain address, so
    // it has to be called through CallWindowProcW.
    return CallWindowProcW(listProc, hwnd, msg, wParam, lParam);
}

// Handles what is waiting and returns without blocking, so that paints left from earlier work do
// not fall into the next timed step.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

void Fill(HWND list, const std::vector<std::wstring>& lines, UINT message) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (const auto& line : lines) {
        // Index -1 makes LB_INSERTSTRING append at the end; LB_ADDSTRING does not use the index.
        SendMessageW(list, message, message == LB_INSERTSTRING ? static_cast<WPARAM>(-1) : 0,
                     reinterpret_cast<LPARAM>(line.c_str()));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) rows = std::atoi(argv[1]);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"MessageCosts";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassW(&wc);
    Window w{};
    w.frame = CreateWindowExW(0, L"MessageCosts", L"costs", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              460, 560, nullptr, nullptr, nullptr, nullptr);
    // A negative height asks for characters 11 pixels high, where a positive one would measure the
    // whole cell.
    w.font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    Pump();

    const std::vector<std::wstring> lines = BindingLines(rows);
    std::printf("%d rows\n", rows);

    // ---- the list box ----
    HWND list = MakeList(w, false);
    Time("LB_ADDSTRING, not sorted, drawing off", [&] { Fill(list, lines, LB_ADDSTRING); });
    Time("LB_GETTEXTLEN each row", [&] {
        for (int i = 0; i < rows; ++i) SendMessageW(list, LB_GETTEXTLEN, i, 0);
    });
    Time("LB_GETTEXTLEN + LB_GETTEXT each row", [&] {
        wchar_t buffer[256];
        for (int i = 0; i < rows; ++i) {
            SendMessageW(list, LB_GETTEXTLEN, i, 0);
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
        }
    });
    Time("LB_GETCOUNT x rows (bare message cost)", [&] {
        for (int i = 0; i < rows; ++i) SendMessageW(list, LB_GETCOUNT, 0, 0);
    });
    // The property is set before the subclass goes in, so the lookup finds it on every timed
    // message. Its value is only fetched and never used as a wrapper.
    SetPropW(list, L"MessageCosts.Wrapper", list);
    listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PropertySubclass)));
    Time("LB_GETCOUNT x rows, subclass finds a window property", [&] {
        for (int i = 0; i < rows; ++i) SendMessageW(list, LB_GETCOUNT, 0, 0);
    });
    // Leaves out both SendMessageW and the subclass, to be compared with the two steps before it.
    Time("LB_GETCOUNT x rows, CallWindowProcW to the list's own", [&] {
        for (int i = 0; i < rows; ++i) CallWindowProcW(listProc, list, LB_GETCOUNT, 0, 0);
    });
    // The list's own procedure goes back first; otherwise the steps below would also pay for the
    // property lookup.
    SetWindowLongPtrW(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc));
    RemovePropW(list, L"MessageCosts.Wrapper");
    Time("LB_RESETCONTENT on the full list", [&] { SendMessageW(list, LB_RESETCONTENT, 0, 0); });
    // The step above emptied the list, so it is filled again outside the timing.
    Fill(list, lines, LB_ADDSTRING);
    Time("LB_RESETCONTENT on the full list, drawing off", [&] {
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    });
    Fill(list, lines, LB_ADDSTRING);
    Time("DestroyWindow of the full list", [&] { DestroyWindow(list); });

    list = MakeList(w, false);
    Time("LB_INITSTORAGE + LB_ADDSTRING, not sorted, drawing off", [&] {
        // Reserves memory ahead for the rows and their text: 50000 rows ask for 50000 * 30 * 2 =
        // 3000000 bytes.
        SendMessageW(list, LB_INITSTORAGE, rows, rows * 30 * sizeof(wchar_t));
        Fill(list, lines, LB_ADDSTRING);
    });
    DestroyWindow(list);

    list = MakeList(w, true);
    Time("LB_ADDSTRING, LBS_SORT, drawing off", [&] { Fill(list, lines, LB_ADDSTRING); });
    // Keeps the order the list itself chose, so that the LB_INSERTSTRING steps below can append
    // rows already sorted.
    std::vector<std::wstring> sorted;
    {
        wchar_t buffer[256];
        for (int i = 0; i < rows; ++i) {
            SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
            sorted.push_back(buffer);
        }
    }
    DestroyWindow(list);

    list = MakeList(w, true);
    Time("LB_INSERTSTRING at the end, LBS_SORT, drawing off",
         [&] { Fill(list, sorted, LB_INSERTSTRING); });
    DestroyWindow(list);
    list = MakeList(w, true);
    Time("LB_INITSTORAGE + LB_INSERTSTRING, LBS_SORT, drawing off", [&] {
        SendMessageW(list, LB_INITSTORAGE, rows, rows * 30 * sizeof(wchar_t));
        Fill(list, sorted, LB_INSERTSTRING);
    });
    Pump();
    Time("WM_SETREDRAW TRUE + InvalidateRect + UpdateWindow", [&] {
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    });
    DestroyWindow(list);

    // ---- comparisons ----
    Time("CompareStringW NORM_IGNORECASE, rows x 17", [&] {
        for (int i = 0; i < rows; ++i) {
            for (int k = 0; k < 17; ++k) {
                // The partner row changes with i and k, and the remainder keeps it in range: i =
                // 10000 and k = 5 give 70005 % 50000 = 20005.
                CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, lines[i].c_str(), -1,
                               lines[(i * 7 + k) % rows].c_str(), -1);
            }
        }
    });
    Time("LCMapStringW LCMAP_SORTKEY NORM_IGNORECASE, each row", [&] {
        char key[512];
        for (int i = 0; i < rows; ++i) {
            // For a sort key the size of the destination counts bytes, hence the char buffer and
            // its sizeof despite the cast.
            LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE, lines[i].c_str(), -1,
                         reinterpret_cast<wchar_t*>(key), sizeof key);
        }
    });

    // ---- the output area ----
    const std::wstring arp = ArpText(lines);
    const std::wstring router = RouterText(lines);
    // Every step in this loop works on the same control and starts from the text the previous one
    // left, so moving a step changes what it measures.
    for (bool wrap : {true, false}) {
        HWND memo = MakeMemo(w, wrap);
        Pump();
        Time(wrap ? "WM_SETTEXT arp batch, word wrap" : "WM_SETTEXT arp batch, no wrap",
             [&] { SetWindowTextW(memo, arp.c_str()); });
        Time("  WM_SETTEXT router list instead", [&] { SetWindowTextW(memo, router.c_str()); });
        Time("  then WM_GETTEXTLENGTH + WM_GETTEXT", [&] {
            // The extra place is for the terminating null, which GetWindowTextW counts in the size
            // it is given.
            std::wstring text(GetWindowTextLengthW(memo) + 1, L'\0');
            GetWindowTextW(memo, text.data(), static_cast<int>(text.size()));
        });
        Time("  then EM_GETHANDLE + LocalLock", [&] {
            // Reaches the control's own text buffer without copying it. The control still owns the
            // memory, so it is unlocked afterwards but not freed.
            HLOCAL handle = reinterpret_cast<HLOCAL>(SendMessageW(memo, EM_GETHANDLE, 0, 0));
            volatile wchar_t first = *static_cast<wchar_t*>(LocalLock(handle));
            (void)first;
            LocalUnlock(handle);
        });
        Time("  then UpdateWindow", [&] { UpdateWindow(memo); });
        Time("  then WM_SETTEXT of the same again", [&] { SetWindowTextW(memo, arp.c_str()); });
        Time("  then WM_SETTEXT empty", [&] { SetWindowTextW(memo, L""); });
        Time("  WM_SETTEXT, drawing off", [&] {
            SendMessageW(memo, WM_SETREDRAW, FALSE, 0);
            SetWindowTextW(memo, arp.c_str());
            SendMessageW(memo, WM_SETREDRAW, TRUE, 0);
        });
        // Emptied outside the timing, so the hidden control starts without text.
        SetWindowTextW(memo, L"");
        ShowWindow(memo, SW_HIDE);
        Time("  WM_SETTEXT, control hidden", [&] { SetWindowTextW(memo, arp.c_str()); });
        ShowWindow(memo, SW_SHOW);
        // ShowWindow has already run outside the timing; this measures the painting that is still
        // pending.
        Time("  then shown again", [&] { UpdateWindow(memo); });
        DestroyWindow(memo);
    }
    DestroyWindow(w.frame);
    return 0;
}
