// wksbind-cli run as a program: every option, every exit status, and the
// bytes it writes compared with what the logic functions give in-process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "../logic/CodePageGuard.h"
#include "../logic/TestFiles.h"
#include "../reliability/Sanitizers.h"
#include "CliProcess.h"
#include "IpNeighScript.h"
#include "cli/BindingChecks.h"
#include "cli/BindingOrder.h"
#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "logic/BindingFormats.h"
#include "logic/Failure.h"
#include "logic/TextFileOutput.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#endif

namespace wksbind {
namespace {

using testing::CliOutcome;
using testing::CodePageGuard;
using testing::ReadBytes;
using testing::ScratchFolder;
using testing::Show;

std::u16string Fixture(const std::string& name) {
    return testing::HostPath(std::string(WKSBIND_CLI_FIXTURES) + "/" + name);
}

const char* const kFixtures[] = {"typical.ini", "typical-utf16.ini", "problems.ini",
                                 "chinese-gbk.ini", "empty.ini"};
const char* const kFormats[] = {"list", "summary", "arp", "router"};

// The output text of the window's commands for the given binding list.
Lines OutputText(const std::string& format, const Lines& bindings) {
    if (format == "list") return bindings;
    if (format == "summary")
        return bindings.empty() ? Lines() : Lines{SummaryLine(bindings.size())};
    if (format == "arp") return BuildArpScript(bindings);
    return BuildRouterList(bindings);
}

// A batch never begins with a byte-order mark; the other texts follow the code page.
FileKind KindOf(const std::string& format) {
    return format == "arp" ? FileKind::Batch : FileKind::Text;
}

std::u16string U16(const std::string& text) {
    return Utf8ToUtf16(text);
}

// The line behind a usage error's own: the usage is for --help to show.
constexpr char16_t kTryHelp[] = u"Try \"wksbind-cli --help\" for more information.\n";

// A message (given in UTF-8) as the program writes it to a file.
std::string Message(const std::string& text) {
    return testing::MessageBytes(U16(text));
}

// The message the failure of `operation` carries, as the command line shows it.
template <class Operation>
std::u16string FailureMessage(Operation operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return FailureText(failure.Message()) + u"\n";
    }
    ADD_FAILURE() << "no failure";
    return {};
}

// The same, as the command line writes it to a file.
template <class Operation>
std::string FailureLine(Operation operation) {
    return testing::MessageBytes(FailureMessage(operation));
}

class CliEndToEnd : public ::testing::Test {
  protected:
    CliOutcome Run(const std::vector<std::u16string>& args) {
        return testing::RunCliProcess(args, scratch_);
    }

    ScratchFolder scratch_;
};

// A case for each code page (0: the system's), each a test of its own, so
// that GoogleTest's shards share the many runs of the program among them.
class CliEndToEndInCodePage : public CliEndToEnd, public ::testing::WithParamInterface<unsigned> {
  protected:
    // --codepage and the code page, or nothing for the system's.
    std::vector<std::u16string> CodePageArgs() const {
        if (GetParam() == 0) return {};
        return {u"--codepage", U16(std::to_string(GetParam()))};
    }
};

std::string CodePageName(const ::testing::TestParamInfo<unsigned>& info) {
    return info.param == 0 ? "System" : std::to_string(info.param);
}

using EachFormatInCodePage = CliEndToEndInCodePage;

TEST_P(EachFormatInCodePage, GivesTheBytesOfTheLogic) {
    const CodePageGuard guard(GetParam());
    for (const char* fixture : kFixtures) {
        const Lines bindings = ReadWorkstationFile(Fixture(fixture));
        for (const std::string format : kFormats) {
            SCOPED_TRACE(std::string(fixture) + ", " + format);
            std::vector<std::u16string> args = CodePageArgs();
            args.insert(args.end(), {u"--format", U16(format), Fixture(fixture)});
            const CliOutcome outcome = Run(args);
            EXPECT_EQ(outcome.status, cli::kDone);
            EXPECT_EQ(outcome.out, EncodeTextFile(OutputText(format, bindings), KindOf(format)));
            EXPECT_EQ(outcome.err, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CliEndToEnd, EachFormatInCodePage, ::testing::Values(936u, 1252u, 65001u),
                         CodePageName);

TEST_F(CliEndToEnd, WithoutOptionsGivesTheBatchInTheSystemCodePage) {
    for (const char* fixture : {"typical.ini", "chinese-gbk.ini"}) {
        SCOPED_TRACE(fixture);
        const CliOutcome outcome = Run({Fixture(fixture)});
        EXPECT_EQ(outcome.status, cli::kDone);
        EXPECT_EQ(outcome.out, EncodeTextFile(BuildArpScript(ReadWorkstationFile(Fixture(fixture))),
                                              FileKind::Batch));
    }
}

// Files of a megabyte and more get a heap of their own on Linux.
TEST_F(CliEndToEnd, ALargeFileGivesTheBytesOfTheLogic) {
    // Output in file order is written while the file is read, in many pieces.
    std::string bytes;
    for (unsigned n = 0; n < 20000; ++n) {
        const std::string number = std::to_string(100000 + n);
        bytes += "[001A2B" + number.substr(0, 6) + "]\r\nName=PC" + number + "\r\nIpAddr=10.1." +
                 std::to_string(n / 250) + "." + std::to_string(n % 250) + (n % 7 == 0 ? "&" : "") +
                 "\r\nImage=win10.vhd\r\n";
    }
    ASSERT_GT(bytes.size(), 1u << 20);
    const std::u16string path = scratch_.Write(u"large.ini", bytes);
    const CodePageGuard western(1252);
    const Lines bindings = ReadWorkstationFile(path);
    for (const std::string format : kFormats) {
        SCOPED_TRACE(format);
        const std::string expected = EncodeTextFile(OutputText(format, bindings), KindOf(format));
        const CliOutcome outcome = Run({u"--codepage", u"1252", u"--format", U16(format), path});
        EXPECT_EQ(outcome.status, cli::kDone);
        EXPECT_TRUE(outcome.out == expected);
        const std::u16string target = scratch_.Path(u"out.txt");
        const CliOutcome saved =
            Run({u"--codepage", u"1252", u"--format", U16(format), u"-o", target, path});
        EXPECT_EQ(saved.status, cli::kDone);
        EXPECT_TRUE(ReadBytes(target) == expected);
    }
}

TEST_F(CliEndToEnd, WritesTheExpectedBatch) {
    const CliOutcome outcome = Run({u"--codepage", u"1252", Fixture("typical.ini")});
    EXPECT_EQ(outcome.out,
              "@echo off\r\narp.exe -d\r\n"
              "arp.exe -s 192.168.0.11 00-1A-2B-3C-4D-5E\r\n"
              "arp.exe -s 192.168.0.2 00-1A-2B-3C-4D-5F\r\n"
              "arp.exe -s 192.168.0.12 00-1a-2b-3c-4d-60\r\n"
              "arp.exe -s 192.168.0.100 00-1A-2B-3C-4D-61\r\n"
              "arp.exe -s 10.0.0.1 00-1A-2B-3C-4D-62\r\n"
              "exit\r\n");
}

// --gateway: the gateway's static entry right after "arp.exe -d", before the
// workstations', in every order; with no workstation the batch still enters
// it and ends. The window's batch has no such line.
TEST_F(CliEndToEnd, WritesTheGatewaysEntryFirst) {
    const std::string head =
        "@echo off\r\narp.exe -d\r\narp.exe -s 192.168.0.1 00-1a-2B-3c-4D-5e\r\n";
    const std::string workstations =
        "arp.exe -s 192.168.0.11 00-1A-2B-3C-4D-5E\r\n"
        "arp.exe -s 192.168.0.2 00-1A-2B-3C-4D-5F\r\n"
        "arp.exe -s 192.168.0.12 00-1a-2b-3c-4d-60\r\n"
        "arp.exe -s 192.168.0.100 00-1A-2B-3C-4D-61\r\n"
        "arp.exe -s 10.0.0.1 00-1A-2B-3C-4D-62\r\n";
    const std::string byIp =
        "arp.exe -s 10.0.0.1 00-1A-2B-3C-4D-62\r\n"
        "arp.exe -s 192.168.0.2 00-1A-2B-3C-4D-5F\r\n"
        "arp.exe -s 192.168.0.11 00-1A-2B-3C-4D-5E\r\n"
        "arp.exe -s 192.168.0.12 00-1a-2b-3c-4d-60\r\n"
        "arp.exe -s 192.168.0.100 00-1A-2B-3C-4D-61\r\n";
    const std::u16string gateway = u"--gateway=192.168.0.1=00:1a:2B:3c:4D:5e";
    const std::u16string target = scratch_.Path(u"MACIP.BAT");
    const struct {
        const char* what;
        std::vector<std::u16string> args;
        std::string batch;  // on standard output, or in `target` with -o
        std::string err = "";
        int status = cli::kDone;
    } cases[] = {
        {"in file order", {gateway, Fixture("typical.ini")}, head + workstations + "exit\r\n"},
        {"by address",
         {u"--sort", u"ip", gateway, Fixture("typical.ini")},
         head + byIp + "exit\r\n"},
        {"with --check",
         {u"--check", gateway, Fixture("typical.ini")},
         head + workstations + "exit\r\n",
         // The lines the reader passes over, as --check names them anyway.
         "line 10, section \"[001a2b3c4d60]\": \"ipaddr=192.168.0.99\" gives no binding: only a "
         "line that begins exactly with \"IpAddr=\" gives one\n"
         "line 13, section \"[001A2B3C4D61]\": \" IpAddr=192.168.0.98\" gives no binding: only a "
         "line that begins exactly with \"IpAddr=\" gives one\n",
         cli::kProblemsFound},
        {"saved",
         {u"-o", target, gateway, Fixture("typical.ini")},
         head + workstations + "exit\r\n"},
        {"no workstation", {gateway, Fixture("empty.ini")}, head + "exit\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::u16string> args = {u"--codepage", u"1252"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliOutcome outcome = Run(args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.err, Message(c.err));
        const bool saved = std::find(c.args.begin(), c.args.end(), u"-o") != c.args.end();
        EXPECT_EQ(saved ? ReadBytes(target) : outcome.out, c.batch);
    }
    // Without it, an empty file's batch is the head alone, as the window's.
    const CliOutcome empty = Run({u"--codepage", u"1252", Fixture("empty.ini")});
    EXPECT_EQ(empty.out, EncodeTextFile(BuildArpScript({}), FileKind::Batch));
}

TEST_F(CliEndToEnd, SortsByAddressOrAsTheSortedList) {
    const CliOutcome byIp = Run(
        {u"--sort", u"ip", u"--format", u"list", u"--codepage", u"1252", Fixture("typical.ini")});
    EXPECT_EQ(byIp.status, cli::kDone);
    EXPECT_EQ(byIp.out,
              "10.0.0.1 00-1A-2B-3C-4D-62\r\n192.168.0.2 00-1A-2B-3C-4D-5F\r\n"
              "192.168.0.11 00-1A-2B-3C-4D-5E\r\n192.168.0.12 00-1a-2b-3c-4d-60\r\n"
              "192.168.0.100 00-1A-2B-3C-4D-61\r\n");

    const CliOutcome byText = Run({u"--sort", u"text", u"--format", u"router", u"--codepage",
                                   u"1252", Fixture("typical.ini")});
    EXPECT_EQ(byText.status, cli::kDone);
    EXPECT_EQ(byText.out,
              "10.0.0.1 00:1A:2B:3C:4D:62\r\n192.168.0.100 00:1A:2B:3C:4D:61\r\n"
              "192.168.0.11 00:1A:2B:3C:4D:5E\r\n192.168.0.12 00:1a:2b:3c:4d:60\r\n"
              "192.168.0.2 00:1A:2B:3C:4D:5F\r\n");

    const CodePageGuard utf8(65001);
    const Lines bindings = ReadWorkstationFile(Fixture("problems.ini"));
    const CliOutcome problems =
        Run({u"--sort", u"text", u"--codepage", u"65001", Fixture("problems.ini")});
    EXPECT_EQ(problems.out,
              EncodeTextFile(BuildArpScript(cli::SortAsListBox(bindings)), FileKind::Batch));
}

TEST_F(CliEndToEnd, SavesExactlyAsTheWindowSaves) {
    const CodePageGuard chinese(936);
    // Chinese names on both sides: the arguments reach the program as UTF-16.
    const std::u16string input =
        scratch_.Write(u"工作站.ini", ReadBytes(Fixture("chinese-gbk.ini")));
    const Lines bindings = ReadWorkstationFile(input);
    for (const std::string format : kFormats) {
        SCOPED_TRACE(format);
        const std::u16string target = scratch_.Write(u"绑定.bat", std::string(4096, 'x'));
        const std::u16string reference = scratch_.Path(u"MACIP.BAT");
        SaveTextLines(reference, OutputText(format, bindings), KindOf(format));
        const CliOutcome outcome =
            Run({u"-o", target, u"--format", U16(format), u"--codepage", u"936", input});
        EXPECT_EQ(outcome.status, cli::kDone);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(ReadBytes(target), ReadBytes(reference));
    }
}

// "-" reads standard input, and on Linux so do the names a shell gives a pipe:
// every byte up to the end, though a pipe's size is 0.
TEST_F(CliEndToEnd, ReadsStandardInputAndPipesToTheEnd) {
    const std::string bytes = ReadBytes(Fixture("chinese-gbk.ini"));
    const std::vector<std::u16string> options = {u"--codepage", u"936", u"--format", u"list"};
    std::vector<std::u16string> fromFile = options;
    fromFile.push_back(Fixture("chinese-gbk.ini"));
    const CliOutcome expected = Run(fromFile);
    ASSERT_EQ(expected.status, cli::kDone);
    ASSERT_NE(expected.out, "");
#ifdef _WIN32
    const std::u16string names[] = {u"-"};
#else
    const std::u16string names[] = {u"-", u"/dev/stdin", u"/proc/self/fd/0"};
#endif
    for (const std::u16string& name : names) {
        SCOPED_TRACE(Utf16ToUtf8(name));
        std::vector<std::u16string> args = options;
        args.push_back(name);
        const CliOutcome outcome = testing::RunCliProcess(args, scratch_, {}, bytes);
        EXPECT_EQ(outcome.status, cli::kDone);
        EXPECT_EQ(outcome.out, expected.out);
        EXPECT_EQ(outcome.err, "");
    }
}

#ifndef _WIN32
// In file order memory does not grow with the file or the output: 61 MB of
// workstation file, read from its name or as standard input, make 70 MB of
// batch through a program allowed 48 MB of address space.
TEST_F(CliEndToEnd, OutputInFileOrderNeedsNoMemoryForTheFileOrTheBatch) {
    if (testing::kUnderSanitizers) {
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: run natively";
    }
    const std::string section = "[001A2B3C4D5E]\r\nIpAddr=192.168.100.200\r\n";
    const std::string line = "arp.exe -s 192.168.100.200 00-1A-2B-3C-4D-5E\r\n";
    constexpr size_t kSections = 1'500'000;
    std::string bytes;
    bytes.reserve(kSections * section.size());
    for (size_t n = 0; n < kSections; ++n) bytes += section;
    const std::u16string big = scratch_.Write(u"big.ini", bytes);
    bytes = {};
    const std::u16string batch = scratch_.Path(u"MACIP.BAT");
    const size_t batchSize =
        std::string("@echo off\r\narp.exe -d\r\nexit\r\n").size() + kSections * line.size();

    struct Way {
        const char* what;
        std::vector<std::u16string> args;
        std::u16string standardInput;
        bool saves;
    };
    const Way ways[] = {
        {"-o", {u"--codepage", u"1252", u"-o", batch, big}, {}, true},
        {"standard input", {u"--codepage", u"1252", u"-"}, big, false},
        {"standard input and -o", {u"--codepage", u"1252", u"-o", batch, u"-"}, big, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        std::filesystem::remove(std::filesystem::path(batch));
        const CliOutcome outcome =
            testing::RunCliProcessWithin(48u << 20, way.args, scratch_, way.standardInput);
        EXPECT_EQ(outcome.status, cli::kDone);
        EXPECT_EQ(outcome.err, "");
        std::error_code missing;
        if (way.saves) {
            EXPECT_EQ(std::filesystem::file_size(batch, missing), batchSize);
        }
    }
}
#endif

#ifndef _WIN32
// True once process `pid` waits in a read of its standard input (Linux: the
// system call it is in, as /proc shows it); false when it did not come to
// that within a minute or /proc does not tell.
bool WaitsForStandardInput(pid_t pid) {
    for (int tries = 0; tries < 6000; ++tries) {
        std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
        if (!syscall) return false;
        std::string number, fd;  // "running" while it runs
        if (syscall >> number >> fd && number == "0" && fd == "0x0") return true;  // read(0, ...)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A run stopped while it still reads (a pipe that does not end, then Ctrl-C)
// leaves the target as it was and no file beside it: a save whose output is
// still small has made no new file yet, and a larger one's new file goes
// when the signal ends the program.
TEST_F(CliEndToEnd, InterruptedWhileReadingLeavesNoFileBehind) {
    struct Case {
        const char* what;
        int sections;
        bool newFileWhileReading;
    };
    const Case cases[] = {
        {"an output still small", 1, false},
        {"an output past the first 64 KiB", 3000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string target = scratch_.Write(u"MACIP.BAT", "previous\r\n");
        const std::string listing = Show(scratch_.Listing());
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        std::vector<std::string> command = testing::CliCommand();
        const std::string targetPath = Utf16ToUtf8(target);
        for (const char* arg : {"-o", targetPath.c_str(), "-"}) command.push_back(arg);
        std::vector<char*> argv;
        for (auto& arg : command) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            dup2(in[0], STDIN_FILENO);
            close(in[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        std::string bytes;
        for (int n = 0; n < c.sections; ++n) bytes += "[001A2B3C4D5E]\r\nIpAddr=192.168.0.9\r\n";
        std::thread writer([&] {
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t written = write(in[1], bytes.data() + at, bytes.size() - at);
                if (written <= 0) break;
                at += static_cast<size_t>(written);
            }
        });
        writer.join();
        const bool waits = WaitsForStandardInput(child);
        const std::string whileReading = Show(scratch_.Listing());
        kill(child, SIGINT);
        close(in[1]);
        int status = 0;
        waitpid(child, &status, 0);
        if (!waits) GTEST_SKIP() << "/proc does not show where the program waits";
        EXPECT_EQ(whileReading != listing, c.newFileWhileReading) << whileReading;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
        EXPECT_EQ(Show(scratch_.Listing()), listing);
        EXPECT_EQ(ReadBytes(target), "previous\r\n");
    }
}
#endif

#ifndef _WIN32
// Runs the program with `args` on a pipe that gives `bytes` and then stays
// open, as /dev/zero or a stalled producer would. Nothing when it still reads
// after 20 seconds (it is then killed).
std::optional<CliOutcome> RunOnAPipeThatStaysOpen(const std::vector<std::string>& args,
                                                  const std::string& bytes,
                                                  const ScratchFolder& scratch) {
    const std::string out = Utf16ToUtf8(scratch.Path(u"pipe-stdout"));
    const std::string err = Utf16ToUtf8(scratch.Path(u"pipe-stderr"));
    int in[2];
    if (pipe(in) != 0 || write(in[1], bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        return std::nullopt;
    }
    std::vector<std::string> native = testing::CliCommand();
    native.insert(native.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : native) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        close(in[1]);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    int status = 0;
    bool ended = false;
    for (int tries = 0; tries < 2000 && !ended; ++tries) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(in[1]);
    if (!ended) return std::nullopt;
    return CliOutcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(Utf8ToUtf16(out)),
                      ReadBytes(Utf8ToUtf16(err))};
}

// The first NUL ends the text, so a stream is read no further than that: a
// pipe that never ends behind it (as /dev/zero) gives the output of the text
// before it, in every encoding and on each path the reader takes.
TEST_F(CliEndToEnd, StreamIsReadNoFurtherThanTheEndOfItsText) {
    const std::string ini = "[001A2B3C4D5E]\r\nIpAddr=192.168.0.9\r\n";
    const struct {
        const char* what;
        const char* codePage;
        std::string bytes;
    } cases[] = {
        {"UTF-8, lines found in the bytes", "65001", ini + '\0' + "IpAddr=1.1.1.1\r\n"},
        {"1252, a NUL inside a line", "1252", ini + "IpAddr=10.0.0.1" + '\0' + "\r\n"},
        {"936, a lead byte before the NUL", "936", ini + "IpAddr=\xB9" + '\0'},
        {"UTF-16LE behind its mark", "65001",
         std::string("\xFF\xFEI\0p\0A\0d\0d\0r\0=\0"
                     "1\0\0\0",
                     20)},
        {"a code page decoded before the lines are cut (EBCDIC)", "500",
         std::string("\xC9\x97\xC1\x84\x84\x99\x7E\xF1\x00", 9)},
        {"nothing before the NUL", "65001", std::string(4096, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The static build converts only the code pages it carries.
        if (!platform::IsSupportedCodePage(static_cast<unsigned>(std::stoul(c.codePage)))) continue;
        const std::u16string file = scratch_.Write(u"text.ini", c.bytes);
        const CliOutcome expected =
            Run({u"--codepage", U16(c.codePage), u"--format", u"list", file});
        ASSERT_EQ(expected.status, cli::kDone);
        const auto outcome = RunOnAPipeThatStaysOpen(
            {"--codepage", c.codePage, "--format", "list", "-"}, c.bytes, scratch_);
        ASSERT_TRUE(outcome) << "still reading a pipe behind the end of its text";
        EXPECT_EQ(outcome->status, cli::kDone);
        EXPECT_EQ(outcome->out, expected.out);
        EXPECT_EQ(outcome->err, "");
    }
    const CliOutcome zeros = Run({u"--format", u"list", u"--codepage", u"1252", u"/dev/zero"});
    EXPECT_EQ(zeros.status, cli::kDone);
    EXPECT_EQ(zeros.out, "");
}
#endif

// A pipe or a device that gives no byte at all is no workstation file (its
// producer failed, as ssh when the server is down): a failure that replaces
// nothing. An empty regular file is an empty workstation file.
TEST_F(CliEndToEnd, StreamWithoutAByteIsAFailureThatReplacesNothing) {
    const std::u16string target = scratch_.Path(u"target");
    const std::vector<std::vector<std::u16string>> cases = {
        {u"-"},
        {u"--format", u"list", u"-"},
        {u"-o", target, u"-"},
        {u"--format", u"ethers", u"-o", target, u"-"},
        {u"--sort", u"ip", u"--check", u"-o", target, u"-"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(Show(args.back() == u"-" && args.size() > 1 ? args[args.size() - 2] : u""));
        scratch_.Write(u"target", "previous\n");
        const CliOutcome outcome = testing::RunCliProcess(args, scratch_, {}, std::string());
        EXPECT_EQ(outcome.status, cli::kFailed);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, Message("no input; nothing was written.\n"));
        EXPECT_EQ(ReadBytes(target), "previous\n");
    }
    const std::u16string empty = scratch_.Write(u"empty.ini", "");
    const CliOutcome emptyFile = Run({u"--codepage", u"1252", u"-o", target, empty});
    EXPECT_EQ(emptyFile.status, cli::kDone);
    EXPECT_EQ(ReadBytes(target), "@echo off\r\narp.exe -d\r\n");
#ifndef _WIN32
    for (const char16_t* device : {u"/dev/null", u"/proc/self/fd/0"}) {
        SCOPED_TRACE(Show(device));
        const CliOutcome outcome = testing::RunCliProcess({device}, scratch_, {}, std::string());
        EXPECT_EQ(outcome.status, cli::kFailed);
        EXPECT_EQ(outcome.err, "no input; nothing was written.\n");
    }
    const CliOutcome emptyFileAsInput =
        testing::RunCliProcessWithin(0, {u"-o", target, u"-"}, scratch_, empty);  // 0: no limit
    EXPECT_EQ(emptyFileAsInput.status, cli::kDone);
#endif
}

// cmd.exe runs a batch's bytes as they are and would take a mark EF BB BF
// for part of "@echo off": a batch never begins with one. The other texts
// keep the mark of a UTF-8 code page.
TEST_F(CliEndToEnd, BatchNeverBeginsWithAMark) {
    const std::u16string target = scratch_.Path(u"MACIP.BAT");
    const struct {
        std::vector<std::u16string> options;
        std::string begins;
    } cases[] = {
        {{}, "@echo off\r\n"},
        {{u"--sort", u"ip"}, "@echo off\r\n"},
        {{u"--check"}, "@echo off\r\n"},
        {{u"--format", u"list"},
         "\xEF\xBB\xBF"
         "192.168.0.11 "},
        {{u"--format", u"router", u"--sort", u"text"},
         "\xEF\xBB\xBF"
         "10.0.0.1 "},
    };
    for (const auto& c : cases) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(Show(c.options.empty() ? u"arp" : c.options.back()) +
                         (toFile ? ", -o" : ""));
            std::vector<std::u16string> args = {u"--codepage", u"65001"};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (toFile) args.insert(args.end(), {u"-o", target});
            args.push_back(Fixture("typical.ini"));
            const CliOutcome outcome = Run(args);
            const std::string bytes = toFile ? ReadBytes(target) : outcome.out;
            EXPECT_EQ(bytes.substr(0, c.begins.size()), c.begins);
        }
    }
}

// A crafted file must not drive the admin's terminal: in messages and
// reports every control character of the file's texts (and of a name or an
// option) shows as "\x" and its code; the output keeps its bytes.
TEST_F(CliEndToEnd, ControlCharactersShowEscapedInMessagesOnly) {
    const std::u16string ini =
        scratch_.Write(u"crafted.ini",
                       "[001A2B3C4D5E]\r\nIpAddr=10.0.0.1\x1B]0;owned\x07\r\n"
                       "[001A2B3C4D\x81"
                       "F]\r\nIpAddr=10.0.0.2\t\x7F\r\n");
    const CliOutcome check = Run({u"--codepage", u"1252", u"--check", u"--format", u"list", ini});
    EXPECT_EQ(check.status, cli::kProblemsFound);
    EXPECT_EQ(check.out,
              "10.0.0.1\x1B]0;owned\x07 00-1A-2B-3C-4D-5E\r\n"
              "10.0.0.2\t\x7F 00-1A-2B-3C-4D-\x81"
              "F\r\n");
    const std::string shownIp1 = "\"10.0.0.1\\x1B]0;owned\\x07\"";
    const std::string shownIp2 = "\"10.0.0.2\\x09\\x7F\"";
    EXPECT_THAT(check.err, ::testing::HasSubstr("binding 1: IP text " + shownIp1));
    EXPECT_THAT(check.err, ::testing::HasSubstr("binding 2: IP text " + shownIp2));
    EXPECT_THAT(check.err, ::testing::HasSubstr("\"00-1A-2B-3C-4D-\\x81F\""));
    const CliOutcome gateway = Run({u"--codepage", u"1252", u"--format", u"ethers", ini});
    EXPECT_EQ(gateway.status, cli::kProblemsFound);
    EXPECT_EQ(gateway.out, "");
    EXPECT_THAT(gateway.err, ::testing::HasSubstr("binding 1: IP text " + shownIp1));
    for (const std::string& output : {check.err, gateway.err}) {
        EXPECT_EQ(output.find_first_of(std::string("\x1B\x07\t\x7F\x81", 5)), std::string::npos);
    }
    const CliOutcome usage = Run({u"--format", u"\x1B[31mred", ini});
    EXPECT_EQ(usage.status, cli::kUsageError);
    EXPECT_THAT(usage.err, ::testing::StartsWith("wksbind-cli: unknown format \"\\x1B[31mred\" ("));
#ifndef _WIN32
    const CliOutcome missing = Run({scratch_.Path(u"gone\x1B[2J.ini")});
    EXPECT_EQ(missing.status, cli::kFailed);
    EXPECT_THAT(missing.err, ::testing::HasSubstr("gone\\x1B[2J.ini\""));
#endif
}

// "-o -" is standard output, not a file named "-".
TEST_F(CliEndToEnd, DashAsOutputIsStandardOutput) {
    const CliOutcome plain = Run({u"--codepage", u"1252", Fixture("typical.ini")});
    const CliOutcome outcome = Run({u"--codepage", u"1252", u"-o", u"-", Fixture("typical.ini")});
    EXPECT_EQ(outcome.status, cli::kDone);
    EXPECT_EQ(outcome.out, plain.out);
    EXPECT_FALSE(testing::Exists(u"-"));
}

TEST_F(CliEndToEnd, CheckReportsProblemsOnStandardErrorOnly) {
    const std::vector<std::u16string> args = {u"--codepage", u"65001", Fixture("problems.ini")};
    const CliOutcome plain = Run(args);
    std::vector<std::u16string> checked = args;
    checked.insert(checked.begin(), u"--check");
    const CliOutcome outcome = Run(checked);
    EXPECT_EQ(outcome.status, cli::kProblemsFound);
    EXPECT_EQ(outcome.out, plain.out);
    EXPECT_EQ(
        outcome.err,
        Message(
            "binding 1: MAC text \"\" is not six groups of two hexadecimal digits\n"
            "binding 4: IP text \"192.168.0.11&del\" is not a dotted IPv4 address\n"
            "binding 4: \"192.168.0.11&del 00-1a-2b-3c-4d-5f\" is left out of the batch: it holds "
            "characters other than letters, digits, \".\", \"-\", \":\" and blanks\n"
            "binding 5: IP text \"192.168.0.013\" is not a dotted IPv4 address: a number in it has "
            "a leading zero, which arp.exe reads as octal\n"
            "binding 6: MAC text \"Ge-ne-ra-l--al\" is not six groups of two hexadecimal digits\n"
            "binding 7: MAC text \"机房-A3-C4-D5-E-5E\" is not six groups of two hexadecimal "
            "digits\n"
            "binding 7: \"192.168.0.15 机房-A3-C4-D5-E-5E\" is left out of the batch: it holds "
            "characters other than letters, digits, \".\", \"-\", \":\" and blanks\n"
            "IP text \"192.168.0.11\" is bound to 2 different MAC texts: \"00-1A-2B-3C-4D-5E\" "
            "(binding "
            "2), \"00-1A-2B-3C-4D-5F\" (binding 3)\n"
            "MAC text \"00-1a-2b-3c-4d-5f\" is bound to 2 different IP texts: \"192.168.0.11&del\" "
            "(binding 4), \"192.168.0.013\" (binding 5)\n"));

    // typical.ini's sound bindings beside two lines the reader passes over.
    const CliOutcome typical = Run({u"--check", u"--format", u"list", Fixture("typical.ini")});
    EXPECT_EQ(typical.status, cli::kProblemsFound);
    EXPECT_EQ(typical.err,
              Message("line 10, section \"[001a2b3c4d60]\": \"ipaddr=192.168.0.99\" gives no "
                      "binding: only a line that begins exactly with \"IpAddr=\" gives one\n"
                      "line 13, section \"[001A2B3C4D61]\": \" IpAddr=192.168.0.98\" gives no "
                      "binding: only a line that begins exactly with \"IpAddr=\" gives one\n"));
    const CliOutcome clean =
        Run({u"--check", u"--format", u"list",
             scratch_.Write(u"clean.ini", "[001A2B3C4D5E]\r\nIpAddr=10.0.0.1")});
    EXPECT_EQ(clean.status, cli::kDone);
    EXPECT_EQ(clean.err, "");
}

// gateway-utf8.ini: bindings 1 and 3 are the same but for letter case, 4 and 5
// bind one IP to two MACs, 6 has a Chinese section name, 7 Chinese in its IP line.
const char kGatewayLeftOut[] =
    "bindings 4, 5: IP text \"192.168.0.12\" is bound to 2 different MAC texts: "
    "\"00-1A-2B-3C-4D-60\" (binding 4), \"00-1A-2B-3C-4D-61\" (binding 5)\n"
    "binding 6: MAC text \"机房-A3-C4-D5-E5-5E\" is not six groups of two hexadecimal digits\n"
    "binding 7: IP text \"192.168.0.16 网吧\" is not a dotted IPv4 address\n";

struct GatewayCase {
    const char* format;
    std::string inFileOrder;
    std::string byIp;
};

const GatewayCase kGatewayCases[] = {
    {"ethers",
     "00:1a:2b:3c:4d:5e 192.168.0.11\n00:1a:2b:3c:4d:5f 192.168.0.2\n"
     "00:1a:2b:3c:4d:63 10.0.0.1\n",
     "00:1a:2b:3c:4d:63 10.0.0.1\n00:1a:2b:3c:4d:5f 192.168.0.2\n"
     "00:1a:2b:3c:4d:5e 192.168.0.11\n"},
    {"dnsmasq",
     "dhcp-host=00:1a:2b:3c:4d:5e,192.168.0.11\ndhcp-host=00:1a:2b:3c:4d:5f,192.168.0.2\n"
     "dhcp-host=00:1a:2b:3c:4d:63,10.0.0.1\n",
     "dhcp-host=00:1a:2b:3c:4d:63,10.0.0.1\ndhcp-host=00:1a:2b:3c:4d:5f,192.168.0.2\n"
     "dhcp-host=00:1a:2b:3c:4d:5e,192.168.0.11\n"},
    {"ip-neigh",
     testing::IpNeighScriptBefore("br-lan") +
         "192.168.0.11 00:1a:2b:3c:4d:5e\n192.168.0.2 00:1a:2b:3c:4d:5f\n"
         "10.0.0.1 00:1a:2b:3c:4d:63\n" +
         testing::IpNeighScriptAfter(),
     testing::IpNeighScriptBefore("br-lan") +
         "10.0.0.1 00:1a:2b:3c:4d:63\n192.168.0.2 00:1a:2b:3c:4d:5f\n"
         "192.168.0.11 00:1a:2b:3c:4d:5e\n" +
         testing::IpNeighScriptAfter()},
};

std::vector<std::u16string> GatewayArgs(const std::string& format) {
    std::vector<std::u16string> args = {u"--format", U16(format)};
    if (format == "ip-neigh") args.insert(args.end(), {u"--interface", u"br-lan"});
    return args;
}

// The same ASCII bytes with LF line ends on standard output and through -o,
// under the system's code page and every other one.
using GatewayFormatsInCodePage = CliEndToEndInCodePage;

TEST_P(GatewayFormatsInCodePage, AreTheSameAsciiBytes) {
    for (const GatewayCase& c : kGatewayCases) {
        for (const bool sorted : {false, true}) {
            SCOPED_TRACE(std::string(c.format) + (sorted ? ", --sort ip" : ""));
            std::vector<std::u16string> args = GatewayArgs(c.format);
            const std::vector<std::u16string> codePage = CodePageArgs();
            args.insert(args.end(), codePage.begin(), codePage.end());
            if (sorted) args.insert(args.end(), {u"--sort", u"ip"});
            args.push_back(Fixture("gateway-utf8.ini"));
            const CliOutcome outcome = Run(args);
            EXPECT_EQ(outcome.status, cli::kProblemsFound);
            EXPECT_EQ(outcome.out, sorted ? c.byIp : c.inFileOrder);
            EXPECT_EQ(outcome.err, Message(kGatewayLeftOut));

            const std::u16string target = scratch_.Write(u"网关.conf", std::string(4096, 'x'));
            args.insert(args.begin(), {u"-o", target});
            const CliOutcome saved = Run(args);
            EXPECT_EQ(saved.status, cli::kProblemsFound);
            EXPECT_EQ(saved.out, "");
            EXPECT_EQ(saved.err, Message(kGatewayLeftOut));
            EXPECT_EQ(ReadBytes(target), sorted ? c.byIp : c.inFileOrder);
        }
    }
    EXPECT_EQ(Show(scratch_.Listing()), Show(u"cli-stderr\ncli-stdout\n网关.conf\n"));
}

INSTANTIATE_TEST_SUITE_P(CliEndToEnd, GatewayFormatsInCodePage,
                         ::testing::Values(0u, 936u, 1252u, 65001u), CodePageName);

// The sorted list's order; bindings 1 and 3, equal but for letter case, are
// written once.
TEST_F(CliEndToEnd, GatewayFormatsFollowTheSortedListOrder) {
    const CliOutcome outcome =
        Run({u"--sort", u"text", u"--format", u"ethers", Fixture("gateway-utf8.ini")});
    EXPECT_EQ(outcome.status, cli::kProblemsFound);
    EXPECT_EQ(outcome.out,
              "00:1a:2b:3c:4d:63 10.0.0.1\n00:1a:2b:3c:4d:5e 192.168.0.11\n"
              "00:1a:2b:3c:4d:5f 192.168.0.2\n");
    EXPECT_EQ(outcome.err, Message(kGatewayLeftOut));
}

TEST_F(CliEndToEnd, GatewayFormatsExitWithThreeOnlyWhenABindingIsLeftOut) {
    const std::u16string allBad =
        scratch_.Write(u"all-bad.ini",
                       "IpAddr=192.168.0.9\r\n[001A2B3C4D5E]\r\nIpAddr=192.168.0.09\r\n"
                       "[001A2B3C4D5F]\r\nIpAddr=\r\n[General]\r\nIpAddr=192.168.0.10\r\n");
    const std::string allBadLeftOut =
        "binding 1: MAC text \"\" is not six groups of two hexadecimal digits\n"
        "binding 2: IP text \"192.168.0.09\" is not a dotted IPv4 address: a number in it has a "
        "leading zero, which arp.exe reads as octal\n"
        "binding 3: IP text \"\" is not a dotted IPv4 address\n"
        "binding 4: MAC text \"Ge-ne-ra-l--al\" is not six groups of two hexadecimal digits\n";
    const struct {
        const char* what;
        std::u16string file;
        int status;
        std::string ethers, err;
    } cases[] = {
        {"every binding sound", Fixture("typical.ini"), cli::kDone,
         "00:1a:2b:3c:4d:5e 192.168.0.11\n00:1a:2b:3c:4d:5f 192.168.0.2\n"
         "00:1a:2b:3c:4d:60 192.168.0.12\n00:1a:2b:3c:4d:61 192.168.0.100\n"
         "00:1a:2b:3c:4d:62 10.0.0.1\n",
         ""},
        {"no binding", Fixture("empty.ini"), cli::kDone, "", ""},
        {"every binding bad", allBad, cli::kProblemsFound, "", allBadLeftOut},
        {"Chinese in the IP line, GBK", Fixture("chinese-gbk.ini"), cli::kProblemsFound,
         "00:1a:2b:3c:4d:5f 192.168.0.2\n",
         "binding 1: IP text \"192.168.0.11 机房\" is not a dotted IPv4 address\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliOutcome outcome = Run({u"--codepage", u"936", u"--format", u"ethers", c.file});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, c.ethers);
        EXPECT_EQ(outcome.err, Message(c.err));
    }
}

// partial-sections.ini: the section names of bindings 2-4 have 10, 11 and 13
// digits. A gateway's file and --check leave them out; the list and the batch
// show the texts as the reader makes them.
TEST_F(CliEndToEnd, GatewayFormatsBindOnlyMacTextsOfTwelveDigitSections) {
    const std::string leftOut =
        "binding 2: MAC text \"00-1A-2B-00-17-17\" is made of section \"[001A2B0017]\", which "
        "is not twelve hexadecimal digits\n"
        "binding 3: MAC text \"00-1A-2B-00-17-71\" is made of section \"[001A2B00171]\", which "
        "is not twelve hexadecimal digits\n"
        "binding 4: MAC text \"00-1A-2B-00-17-23\" is made of section \"[001A2B0017123]\", "
        "which is not twelve hexadecimal digits\n";
    const std::u16string file = Fixture("partial-sections.ini");
    for (const char* format : {"ethers", "dnsmasq", "ip-neigh"}) {
        SCOPED_TRACE(format);
        std::vector<std::u16string> args = GatewayArgs(format);
        args.push_back(file);
        const CliOutcome outcome = Run(args);
        EXPECT_EQ(outcome.status, cli::kProblemsFound);
        EXPECT_EQ(outcome.err, Message(leftOut));
        EXPECT_EQ(outcome.out.find("00:1a:2b:00:17"), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("00:1a:2b:3c:4d:5f"), std::string::npos) << outcome.out;
    }
    const CliOutcome checked = Run({u"--check", u"--format", u"list", file});
    EXPECT_EQ(checked.status, cli::kProblemsFound);
    EXPECT_EQ(checked.err, Message(leftOut));
    EXPECT_EQ(checked.out, Run({u"--format", u"list", file}).out);
    EXPECT_NE(checked.out.find("192.168.0.13 00-1A-2B-00-17-71"), std::string::npos) << checked.out;
    EXPECT_NE(Run({file}).out.find("arp.exe -s 192.168.0.14 00-1A-2B-00-17-23"), std::string::npos);
}

// --check's own report comes first; a binding left out is not reported twice.
TEST_F(CliEndToEnd, GatewayFormatsWithCheckAddWhatTheCheckDidNotSay) {
    const CliOutcome outcome =
        Run({u"--check", u"--format", u"dnsmasq", Fixture("gateway-utf8.ini")});
    EXPECT_EQ(outcome.status, cli::kProblemsFound);
    EXPECT_EQ(outcome.out, kGatewayCases[1].inFileOrder);
    EXPECT_EQ(
        outcome.err,
        Message(
            "binding 6: MAC text \"机房-A3-C4-D5-E5-5E\" is not six groups of two hexadecimal "
            "digits\n"
            "binding 6: \"192.168.0.15 机房-A3-C4-D5-E5-5E\" is left out of the batch: it holds "
            "characters other than letters, digits, \".\", \"-\", \":\" and blanks\n"
            "binding 7: IP text \"192.168.0.16 网吧\" is not a dotted IPv4 address\n"
            "binding 7: \"192.168.0.16 网吧 00-1A-2B-3C-4D-62\" is left out of the batch: it holds "
            "characters other than letters, digits, \".\", \"-\", \":\" and blanks\n"
            "IP text \"192.168.0.11\" is bound to 2 different MAC texts: \"00-1A-2B-3C-4D-5E\" "
            "(binding 1), \"00-1a-2b-3c-4d-5e\" (binding 3)\n"
            "IP text \"192.168.0.12\" is bound to 2 different MAC texts: \"00-1A-2B-3C-4D-60\" "
            "(binding 4), \"00-1A-2B-3C-4D-61\" (binding 5)\n"));
}

// docs/example-wks.ini, the sample README.md and the zip's guide show: sound,
// and the batch they show.
TEST_F(CliEndToEnd, TheShippedExampleGivesTheBatchTheGuidesShow) {
    const std::u16string example = Fixture("../../../docs/example-wks.ini");
    const CliOutcome checked = Run({u"--check", u"--codepage", u"936", example});
    EXPECT_EQ(checked.status, cli::kDone);
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(checked.out,
              "@echo off\r\narp.exe -d\r\narp.exe -s 192.168.0.101 00-1A-2B-3C-4D-01\r\n"
              "arp.exe -s 192.168.0.102 00-1A-2B-3C-4D-02\r\narp.exe -s 192.168.0.103 "
              "00-1A-2B-3C-4D-03\r\nexit\r\n");
}

// A file of eleven sections that gives ten bindings: --check names the line
// the reader passes over, and the section named like a MAC that gives none,
// from a file and from a pipe; the output stays the same.
TEST_F(CliEndToEnd, CheckNamesTheLinesTheReaderPassesOver) {
    std::string text;
    for (int n = 0; n < 8; ++n) {
        text += "[001A2B3C4D" + std::to_string(50 + n) + "]\r\nName=PC" + std::to_string(n) +
                "\r\nIpAddr=192.168.0." + std::to_string(10 + n) + "\r\n";
    }
    text +=
        "[001A2B3C4D60]\r\nIpAddr = 192.168.0.21\r\n[001A2B3C4D61]\r\nIPADDR=192.168.0.22\r\n"
        "[001A2B3C4D62]\r\nName=PC-B3\r\n[001A2B3C4D63]\r\nIpAddr=192.168.000.19\r\n"
        "[001A2B3C4D64]\r\nIpAddr=192.168.0.101 \r\n";
    const std::u16string file = scratch_.Write(u"café.ini", text);
    const std::string said = Message(
        "line 26, section \"[001A2B3C4D60]\": \"IpAddr = 192.168.0.21\" gives no binding: only a "
        "line that begins exactly with \"IpAddr=\" gives one\n"
        "line 28, section \"[001A2B3C4D61]\": \"IPADDR=192.168.0.22\" gives no binding: only a "
        "line that begins exactly with \"IpAddr=\" gives one\n"
        "line 29: section \"[001A2B3C4D62]\" is named like a MAC address but gives no binding: "
        "none "
        "of its lines begins exactly with \"IpAddr=\"\n"
        "binding 9: IP text \"192.168.000.19\" is not a dotted IPv4 address: a number in it has a "
        "leading zero, which arp.exe reads as octal\n"
        "binding 10: IP text \"192.168.0.101 \" is not a dotted IPv4 address: it ends in a "
        "blank\n");
    const CliOutcome fromFile = Run({u"--check", u"--format", u"summary", file});
    EXPECT_EQ(fromFile.status, cli::kProblemsFound);
    EXPECT_EQ(fromFile.err, said);
    EXPECT_EQ(fromFile.out, Run({u"--format", u"summary", file}).out);
    const CliOutcome fromPipe =
        testing::RunCliProcess({u"--check", u"--format", u"summary", u"-"}, scratch_, {}, text);
    EXPECT_EQ(fromPipe.err, said);
    EXPECT_EQ(fromPipe.out, fromFile.out);
}

TEST_F(CliEndToEnd, FailuresShowTheErrorBoxTextAndGiveStatusOne) {
    const std::u16string missing = scratch_.Path(u"无此文件.ini");
    const CliOutcome notThere = Run({missing});
    EXPECT_EQ(notThere.status, cli::kFailed);
    EXPECT_EQ(notThere.out, "");
    EXPECT_EQ(notThere.err, FailureLine([&] { ReadWorkstationFile(missing); }));
    EXPECT_THAT(notThere.err, ::testing::StartsWith("Cannot open file \""));

    const std::u16string badTarget = scratch_.Path(u"no folder") + u"/MACIP.BAT";
    const CliOutcome notSaved = Run({u"--check", u"-o", badTarget, Fixture("problems.ini")});
    EXPECT_EQ(notSaved.status, cli::kFailed);  // a failure outranks the problems found
    EXPECT_THAT(notSaved.err,
                ::testing::EndsWith(FailureLine([&] { SaveTextLines(badTarget, {}); })));
    EXPECT_THAT(notSaved.err, ::testing::HasSubstr(Message("\nCannot create file \"")));

    // In file order the output is made while the file is read: a file that
    // cannot be opened still leaves the target as it was, and no new file.
    const std::u16string target = scratch_.Write(u"MACIP.BAT", "previous\r\n");
    const std::string listing = testing::Show(scratch_.Listing());
    const CliOutcome notRead = Run({u"-o", target, missing});
    EXPECT_EQ(notRead.status, cli::kFailed);
    EXPECT_EQ(notRead.err, notThere.err);
    EXPECT_EQ(ReadBytes(target), "previous\r\n");
    EXPECT_EQ(testing::Show(scratch_.Listing()), listing);
    const CliOutcome notSavedInFileOrder = Run({u"-o", badTarget, Fixture("typical.ini")});
    EXPECT_EQ(notSavedInFileOrder.status, cli::kFailed);
    EXPECT_EQ(notSavedInFileOrder.err, FailureLine([&] { SaveTextLines(badTarget, {}); }));
    const CliOutcome gatewayNotSaved =
        Run({u"--format", u"ethers", u"-o", badTarget, Fixture("typical.ini")});
    EXPECT_EQ(gatewayNotSaved.status, cli::kFailed);
    EXPECT_EQ(gatewayNotSaved.err, FailureLine([&] { SaveTextLines(badTarget, {}); }));

#ifndef _WIN32
    const CliOutcome full =
        testing::RunCliProcess({Fixture("typical.ini")}, scratch_, u"/dev/full");
    EXPECT_EQ(full.status, cli::kFailed);
    EXPECT_EQ(full.err, "Stream write error.\n");
#endif
}

// The name "无此文件 café Ā.ini" as a code page holds it: GBK; the best-fit
// (Ā as A) and default (?) characters of the Western ones.
std::string NameInCodePage(unsigned codePage) {
    switch (codePage) {
        case 936:
            return "\xCE\xDE\xB4\xCB\xCE\xC4\xBC\xFE caf\xA8\xA6 \xA8\xA1.ini";
        case 1252:
            return "???? caf\xE9 A.ini";
        case 437:
            return "???? caf\x82 A.ini";
        case 65001:
            return "无此文件 café Ā.ini";
        default:
            return {};  // only compared with the system's conversion
    }
}

// A message that goes to a file is in the code page it is read back in: the
// console's (`type`, a batch's >> log), or the ANSI code page where the
// program runs without a console. A character that code page lacks becomes
// its best-fit or default character, and the run ends as it would anyway.
TEST_F(CliEndToEnd, FailuresInAFileAreInTheCodePageTheyAreReadIn) {
    const std::u16string name = u"无此文件 café Ā.ini";
    const std::u16string missing = scratch_.Path(name);
    const struct {
        const char* what;
        std::vector<std::u16string> args;
        int status;
        std::u16string err;
    } cases[] = {
        {"missing file", {missing}, cli::kFailed, FailureMessage([&] {
             ReadWorkstationFile(missing);
         })},
        {"usage error",
         {u"--sort", name, missing},
         cli::kUsageError,
         u"wksbind-cli: unknown sort order \"" + name + u"\"\n" + kTryHelp},
    };
    std::vector<bool> withConsole = {true};
#ifdef _WIN32
    withConsole.push_back(false);
#endif
    for (const bool console : withConsole) {
        for (const auto& c : cases) {
            const unsigned codePage = testing::MessageCodePage(console);
            SCOPED_TRACE(std::string(c.what) + (console ? "" : ", no console") + ", code page " +
                         std::to_string(codePage));
#ifdef _WIN32
            const CliOutcome outcome =
                console ? Run(c.args) : testing::RunCliProcessWithoutConsole(c.args, scratch_);
#else
            const CliOutcome outcome = Run(c.args);
#endif
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, testing::MessageBytes(c.err, console));
            const std::string golden = NameInCodePage(codePage);
            if (!golden.empty()) {
                EXPECT_THAT(outcome.err, ::testing::HasSubstr(golden));
            }
        }
    }
}

TEST_F(CliEndToEnd, UsageErrorsShowTheUsageAndGiveStatusTwo) {
    const std::vector<std::vector<std::u16string>> cases = {
        {},
        {u"--format", u"html", Fixture("typical.ini")},
        {u"--sort", u"mac", Fixture("typical.ini")},
        {u"--codepage", u"abc", Fixture("typical.ini")},
        {u"--codepage", u"0", Fixture("typical.ini")},
        {u"-o"},
        {u"--quiet", Fixture("typical.ini")},
        {u"--format", u"ip-neigh", Fixture("typical.ini")},
        {u"--interface", u"br-lan", u"--format", u"ethers", Fixture("typical.ini")},
        {u"--format", u"ip-neigh", u"--interface", u"br lan", Fixture("typical.ini")},
        {Fixture("typical.ini"), Fixture("empty.ini")},
        {u"--gateway", u"192.168.0.1-00-11-22-33-44-55", Fixture("typical.ini")},
        {u"--gateway", u"192.168.0.1=00-11-22-33-44", Fixture("typical.ini")},
        {u"--gateway", u"192.168.1=00-11-22-33-44-55", Fixture("typical.ini")},
        {u"--format", u"router", u"--gateway", u"192.168.0.1=00-11-22-33-44-55",
         Fixture("typical.ini")},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.empty() ? std::string("no arguments") : Utf16ToUtf8(args.front()));
        const CliOutcome outcome = Run(args);
        EXPECT_EQ(outcome.status, cli::kUsageError);
        EXPECT_EQ(outcome.out, "");
        EXPECT_THAT(outcome.err, ::testing::StartsWith("wksbind-cli: "));
        EXPECT_THAT(outcome.err, ::testing::EndsWith(testing::MessageBytes(kTryHelp)));
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 2);
    }
}

TEST_F(CliEndToEnd, UnknownCodePageIsAUsageError) {
    const CliOutcome outcome = Run({u"--codepage", u"93", Fixture("typical.ini")});
    EXPECT_EQ(outcome.status, cli::kUsageError);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              Message("wksbind-cli: unknown code page \"93\"\n") + testing::MessageBytes(kTryHelp));
}

#ifndef _WIN32
// A locale whose character set the build cannot convert is refused before
// the file is read, for a listing and for --apply alike: never read in
// another code page. --codepage names one that can be.
TEST_F(CliEndToEnd, LocaleCodePageThatCannotBeConvertedIsAFailure) {
    const std::string file = Utf16ToUtf8(Fixture("typical.ini"));
    const std::string said =
        "the locale's character set (code page 1234) cannot be converted here; "
        "name the file's code page with --codepage.\n";
    const std::string folder = scratch_.Root().native();
    const std::vector<std::string> locale = {"LC_ALL=en_US.CP1234"};
    const CliOutcome listed =
        testing::RunCliProcessWith(locale, {"--format", "list", file}, folder);
    EXPECT_EQ(listed.status, cli::kFailed);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err, said);
    const CliOutcome applied = testing::RunCliProcessWith(locale, {"--apply", "lo", file}, folder);
    EXPECT_EQ(applied.status, cli::kFailed);
    EXPECT_EQ(applied.err, said);
    const CliOutcome named = testing::RunCliProcessWith(
        locale, {"--codepage", "1252", "--format", "list", file}, folder);
    EXPECT_EQ(named.status, cli::kDone);
    EXPECT_NE(named.out, "");
}
#endif

TEST_F(CliEndToEnd, HelpAndVersion) {
    const CliOutcome help = Run({u"--help"});
    EXPECT_EQ(help.status, cli::kDone);
    EXPECT_EQ(help.out, testing::MessageBytes(cli::UsageText()));
    EXPECT_EQ(help.err, "");
    const CliOutcome version = Run({u"--version"});
    EXPECT_EQ(version.status, cli::kDone);
    EXPECT_EQ(version.out, Message("wksbind-cli " WKSBIND_PROJECT_VERSION "\n"));
}

}  // namespace
}  // namespace wksbind
