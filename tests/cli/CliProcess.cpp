/*
 * Starts the program under test as a separate process, waits for it, and returns its exit status
 * with the bytes it wrote. On both platforms the child writes to files instead of pipes, so a long
 * output cannot block it while the parent only waits; the files are read back after it ends. Piped
 * input is written in full before the child exists. The POSIX-only runner that takes an
 * environment does its own fork and exec, because it passes arguments as raw bytes and sets the
 * working folder. The text helpers turn an expected message into the bytes a run should have
 * produced.
 */
#include "CliProcess.h"

#include <cstdlib>

#include "logic/Utf.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace wksbind::testing {
namespace {

#ifdef _WIN32

// The program built beside the tests, or another build of it (the shipped
// one) named by WKSBIND_CLI_EXE.
std::u16string ProgramPath() {
    // A variable that is set but empty counts as not set.
    const char* other = std::getenv("WKSBIND_CLI_EXE");
    return HostPath(other && *other ? other : WKSBIND_CLI_EXE);
}

// One argument as CommandLineToArgvW reads it back.
std::u16string Quoted(const std::u16string& arg) {
    // Backslashes are counted and held back, because their meaning depends on what follows: they
    // are literal unless a quote comes next.
    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n + 1, the last one escaping the quote: a\"b is
        // written a\\\"b. Before another character they are copied unchanged.
        quoted.append(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, u'\\');
    return quoted + u"\"";
}

HANDLE Inheritable(const std::u16string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &security, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The read end of a pipe for the child's standard input, holding `input`
// once the writing end closes; NUL when there is no input.
HANDLE StandardInput(const std::optional<std::string>& input) {
    if (!input) return Inheritable(u"NUL", GENERIC_READ, OPEN_EXISTING);
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    HANDLE read = INVALID_HANDLE_VALUE, write = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&read, &write, &security, 1 << 16)) return INVALID_HANDLE_VALUE;
    // Only the reading end may be inherited; a child holding a copy of the writing end would never
    // see the end of its input.
    SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
    DWORD written = 0;
    WriteFile(write, input->data(), static_cast<DWORD>(input->size()), &written, nullptr);
    CloseHandle(write);
    return read;
}

// The child gets a console of its own, made without a window, as a program
// started from a batch file has one; or none at all.
enum class ConsoleOfItsOwn { Yes, No };

// Gives the child's exit status, or -1 when it could not be started.
int Run(const std::vector<std::u16string>& args, const std::u16string& outPath,
        const std::u16string& errPath, const std::optional<std::string>& input,
        ConsoleOfItsOwn console = ConsoleOfItsOwn::Yes) {
    std::u16string commandLine = Quoted(ProgramPath());
    for (const auto& arg : args) commandLine += u" " + Quoted(arg);
    const HANDLE in = StandardInput(input);
    const HANDLE out = Inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = Inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // With no application name given, the program is taken from the quoted first word of the
    // command line. That buffer must be writable, since CreateProcessW may modify it.
    const BOOL started =
        CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr,
                       TRUE, console == ConsoleOfItsOwn::Yes ? CREATE_NO_WINDOW : DETACHED_PROCESS,
                       nullptr, nullptr, &startup, &process);
    // The child has inherited its own handles by now, so the parent's copies are closed whether or
    // not the start succeeded.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) return -1;
    // The wait is bounded to 60 seconds, so a child that hangs does not hold up the tests forever.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

#else

// Limits for the child: its address space (0: none), and a file to read as
// its standard input.
struct Confinement {
    size_t addressSpace = 0;
    std::string inputFile;
};

int Run(const std::vector<std::u16string>& args, const std::u16string& outPath,
        const std::u16string& errPath, const std::optional<std::string>& input,
        const Confinement& confinement = {}) {
    // The list of strings must be complete before argv takes pointers into it, because a later
    // push_back could move them.
    std::vector<std::string> native = CliCommand();
    for (const auto& arg : args) native.push_back(Utf16ToUtf8(arg));
    std::vector<char*> argv;
    for (auto& arg : native) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string out = Utf16ToUtf8(outPath), err = Utf16ToUtf8(errPath);
    // The input waits in a pipe whose writing end is closed: the reader gets
    // it and then the end.
    int in[2] = {-1, -1};
    if (input) {
        // All this happens before the fork: nothing reads yet, so input beyond the pipe's capacity
        // would block here, and the child must not inherit an open writing end.
        if (pipe(in) != 0) return -1;
        const ssize_t written = write(in[1], input->data(), input->size());
        close(in[1]);
        if (written != static_cast<ssize_t>(input->size())) return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input) dup2(in[0], STDIN_FILENO);
        // Applied after the pipe, so the file wins if both are given.
        if (!confinement.inputFile.empty()) {
            dup2(open(confinement.inputFile.c_str(), O_RDONLY), STDIN_FILENO);
        }
        // The limit outlasts execv and so binds the program itself. Status 126 tells a limit that
        // could not be set from a failed start, which gives 127.
        if (confinement.addressSpace != 0) {
            const rlimit limit{confinement.addressSpace, confinement.addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output the child
        // copied from the test process.
        _exit(127);
    }
    if (input) close(in[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    // A child ended by a signal has no exit status and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace

std::u16string HostPath(const std::string& path) {
    std::u16string host = Utf8ToUtf16(path);
#ifdef _WIN32
    // Tests for the leading slash before the loop replaces it: /tmp/a.ini becomes Z:\tmp\a.ini,
    // while a relative path only has its slashes turned.
    if (!host.empty() && host[0] == u'/') host = u"Z:" + host;
    for (char16_t& c : host) c = c == u'/' ? u'\\' : c;
#endif
    return host;
}

CliOutcome RunCliProcess(const std::vector<std::u16string>& args, const ScratchFolder& scratch,
                         const std::u16string& outPath, const std::optional<std::string>& input) {
    const std::u16string stdoutPath = outPath.empty() ? scratch.Path(u"cli-stdout") : outPath;
    const std::u16string errPath = scratch.Path(u"cli-stderr");
    CliOutcome outcome;
    outcome.status = Run(args, stdoutPath, errPath, input);
    // A path chosen by the caller is not read back, as it may be a device rather than a file.
    if (outPath.empty()) outcome.out = ReadBytes(stdoutPath);
    outcome.err = ReadBytes(errPath);
    return outcome;
}

#ifdef _WIN32
CliOutcome RunCliProcessWithoutConsole(const std::vector<std::u16string>& args,
                                       const ScratchFolder& scratch) {
    const std::u16string outPath = scratch.Path(u"cli-stdout");
    const std::u16string errPath = scratch.Path(u"cli-stderr");
    CliOutcome outcome;
    outcome.status = Run(args, outPath, errPath, std::nullopt, ConsoleOfItsOwn::No);
    outcome.out = ReadBytes(outPath);
    outcome.err = ReadBytes(errPath);
    return outcome;
}
#endif

unsigned MessageCodePage(bool withConsole) {
#ifdef _WIN32
    return withConsole ? GetOEMCP() : GetACP();
#else
    (void)withConsole;
    return 65001;
#endif
}

std::string MessageBytes(std::u16string_view text, bool withConsole) {
#ifdef _WIN32
    const UINT codePage = MessageCodePage(withConsole);
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    const int length = static_cast<int>(text.size());
    // The first call only measures. The length is passed explicitly, so no terminating null is
    // counted, and an empty text gives size 0 and an empty result.
    const int size = WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, wide, length, bytes.data(), size, nullptr, nullptr);
    std::string lines;  // each line ended by CR LF (no code page here has LF in a pair)
    // Expects bare LF in the text; a CR LF already there would come out as CR CR LF.
    for (char byte : bytes) lines += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    return lines;
#else
    (void)withConsole;
    return Utf16ToUtf8(text);
#endif
}

#ifndef _WIN32
std::vector<std::string> CliCommand() {
#ifdef WKSBIND_CLI_EMULATOR
    // The emulator comes first because the first element is what gets executed, with the program
    // as its argument.
    return {WKSBIND_CLI_EMULATOR, WKSBIND_CLI_EXE};
#else
    return {WKSBIND_CLI_EXE};
#endif
}

CliOutcome RunCliProcessWith(const std::vector<std::string>& environment,
                             const std::vector<std::string>& args, const std::string& folder,
                             const std::string& outPath, const std::string& inputPath) {
    std::vector<std::string> native = CliCommand();
    native.insert(native.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : native) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // Both capture files lie in the working folder and are removed after reading, so that a test
    // listing the folder finds only its own files and the program's.
    const std::string out = outPath.empty() ? folder + "/.stdout" : outPath;
    const std::string err = folder + "/.stderr";
    const pid_t child = fork();
    if (child == 0) {
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        // Opening a folder for reading succeeds and only the program's read fails, which lets a
        // test provoke an input error. Without a path the child shares the tests' standard input.
        if (!inputPath.empty()) dup2(open(inputPath.c_str(), O_RDONLY), STDIN_FILENO);
        // The redirections above are opened before the change of folder, so relative paths there
        // start from the tests' folder, but a relative program path would start from `folder`.
        if (chdir(folder.c_str()) == 0) execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    CliOutcome outcome;
    int status = 0;
    // Otherwise the status keeps its initial -1: no fork, a failed wait, or an end by signal.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    }
    if (outPath.empty()) {
        outcome.out = ReadBytes(Utf8ToUtf16(out));
        unlink(out.c_str());
    }
    outcome.err = ReadBytes(Utf8ToUtf16(err));
    unlink(err.c_str());
    return outcome;
}

std::string InCharset(const std::string& utf8, const char* charset) {
    const iconv_t cd = iconv_open(charset, "UTF-8");
    // Failures come back as text in parentheses, so the caller's comparison fails and shows the
    // reason.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "(iconv lacks " + std::string(charset) + ")";
    std::string in = utf8, out(4 * utf8.size() + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t fromLeft = in.size(), toLeft = out.size();
    const size_t converted = iconv(cd, &from, &fromLeft, &to, &toLeft);
    iconv_close(cd);
    if (converted == static_cast<size_t>(-1)) return "(not in " + std::string(charset) + ")";
    // iconv has lowered toLeft by the bytes written. Two Chinese characters, 6 bytes in UTF-8, get
    // a buffer of 28; GBK uses 4, leaving 24, so the result is cut to 4.
    out.resize(out.size() - toLeft);
    return out;
}

CliOutcome RunCliProcessWithin(size_t addressSpace, const std::vector<std::u16string>& args,
                               const ScratchFolder& scratch, const std::u16string& inputPath) {
    const std::u16string errPath = scratch.Path(u"cli-stderr");
    CliOutcome outcome;
    outcome.status =
        Run(args, u"/dev/null", errPath, std::nullopt, {addressSpace, Utf16ToUtf8(inputPath)});
    outcome.err = ReadBytes(errPath);
    return outcome;
}
#endif

}  // namespace wksbind::testing
