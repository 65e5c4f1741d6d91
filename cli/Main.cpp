// wksbind-cli: the command-line companion of WksBind. The arguments, standard
// output and standard error of the host system; everything else is RunCli.
#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <unistd.h>
#endif

#include <algorithm>

#include "cli/Cli.h"
#include "cli/Translation.h"
#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/Utf.h"

namespace {

using wksbind::Utf16ToUtf8;

#ifdef _WIN32

// The arguments as UTF-16, whatever the ANSI code page.
std::vector<std::u16string> Arguments() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::u16string> result;
    for (int i = 1; args != nullptr && i < count; ++i) {
        result.emplace_back(reinterpret_cast<const char16_t*>(args[i]));
    }
    LocalFree(args);
    return result;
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

class SystemConsole : public wksbind::cli::Console {
  public:
    void WriteOutput(std::string_view bytes) override {
        if (!WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes)) throw wksbind::EWriteError();
    }

    void WriteError(std::u16string_view text) override {
        WriteText(GetStdHandle(STD_ERROR_HANDLE), text);
    }
    void WriteOutputText(std::u16string_view text) override {
        if (!WriteText(GetStdHandle(STD_OUTPUT_HANDLE), text)) throw wksbind::EWriteError();
    }

  private:
    // A console shows UTF-16 as it is; a pipe or a file gets UTF-8.
    static bool WriteText(HANDLE handle, std::u16string_view text) {
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode)) {
            DWORD written = 0;
            return WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written,
                                 nullptr) != 0;
        }
        return WriteAll(handle, Utf16ToUtf8(text));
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

class SystemConsole : public wksbind::cli::Console {
  public:
    void WriteOutput(std::string_view bytes) override {
        if (!WriteAll(STDOUT_FILENO, bytes)) throw wksbind::EWriteError();
    }
    // In the locale's character set, a file name with the bytes it came as.
    void WriteError(std::u16string_view text) override {
        WriteAll(STDERR_FILENO, wksbind::platform::EncodeSystemText(text));
    }
    void WriteOutputText(std::u16string_view text) override {
        WriteOutput(wksbind::platform::EncodeSystemText(text));
    }
};

#endif

}  // namespace

int main(int argc, char** argv) {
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
