// wksbind-cli: the command-line companion of WksBind. The arguments, standard
// output and standard error of the host system; everything else is RunCli.
#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <unistd.h>

#include "gateway/Signals.h"
#endif

#include <algorithm>
#include <string_view>

#include "cli/Cli.h"
#include "cli/Translation.h"
#include "cli/WindowsArguments.h"
#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/Utf.h"

namespace {

using wksbind::Utf16ToUtf8;

#ifdef _WIN32

// The arguments as UTF-16, whatever the ANSI code page.
std::vector<std::u16string> Arguments() {
    return wksbind::cli::SplitWindowsCommandLine(
        reinterpret_cast<const char16_t*>(GetCommandLineW()));
}

bool WriteAll(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD offered = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 24));
        if (!WriteFile(handle, bytes.data(), offered, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// The code page in which a message that goes to a file or a pipe is read
// back: the console's, as `type` shows the file in it, or the ANSI code page
// where the process has no console (GetConsoleOutputCP gives 0 then; a
// console made without a window still has one).
UINT MessageCodePage() {
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : GetACP();
}

// The text in `codePage`: a character the code page lacks becomes its
// best-fit or default character. UTF-8 where the system cannot convert.
std::string MessageBytes(std::u16string_view text, UINT codePage) {
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return Utf16ToUtf8(text);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, wide, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

// Each line ended by CR LF, as Notepad and `type` expect in a file.
std::u16string WithCrLf(std::u16string_view text) {
    std::u16string lines;
    lines.reserve(text.size() + text.size() / 16);
    for (char16_t c : text) {
        if (c == u'\n') lines += u'\r';
        lines += c;
    }
    return lines;
}

// A console shows UTF-16 as it is; a file or a pipe gets the message code
// page and CR LF line ends.
bool WriteText(HANDLE handle, std::u16string_view text) {
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode))
        return WriteAll(handle, MessageBytes(WithCrLf(text), MessageCodePage()));
    const DWORD length = static_cast<DWORD>(text.size());
    DWORD written = 0;
    return WriteConsoleW(handle, text.data(), length, &written, nullptr) != 0;
}

class SystemConsole : public wksbind::cli::Console {
  public:
    void WriteOutput(std::string_view bytes) override {
        if (!WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes)) throw wksbind::EWriteError();
    }
    void WriteMessage(std::u16string_view text) override {
        if (!WriteText(GetStdHandle(STD_OUTPUT_HANDLE), text)) throw wksbind::EWriteError();
    }
    void WriteError(std::u16string_view text) override {
        WriteText(GetStdHandle(STD_ERROR_HANDLE), text);
    }
};

#else

// The arguments in the locale's character set, every byte kept: a file name
// reaches the file system as the bytes it came as.
std::vector<std::u16string> Arguments(int argc, char** argv) {
    std::vector<std::u16string> result;
    for (int i = 1; i < argc; ++i) result.push_back(wksbind::platform::DecodeSystemText(argv[i]));
    return result;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Messages in the locale's character set, a file name with the bytes it came as.
class SystemConsole : public wksbind::cli::Console {
  public:
    void WriteOutput(std::string_view bytes) override {
        if (!WriteAll(STDOUT_FILENO, bytes)) throw wksbind::EWriteError();
    }
    void WriteMessage(std::u16string_view text) override {
        if (!WriteAll(STDOUT_FILENO, wksbind::platform::EncodeSystemText(text)))
            throw wksbind::EWriteError();
    }
    void WriteError(std::u16string_view text) override {
        WriteAll(STDERR_FILENO, wksbind::platform::EncodeSystemText(text));
    }
};

#endif

}  // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // --watch holds its signals from its first line (gateway/Signals.h).
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        if (std::string_view(argv[i]) == "--watch") {
            wksbind::gateway::HoldSignals();
            break;
        }
    }
#endif
    wksbind::cli::ChooseLanguage();
    SystemConsole console;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    return wksbind::cli::RunCli(Arguments(), console);
#else
    return wksbind::cli::RunCli(Arguments(argc, argv), console);
#endif
}
