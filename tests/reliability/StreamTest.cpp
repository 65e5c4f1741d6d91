// Files that are not regular files: pipes and devices. A read takes every
// byte a writer sends, up to the end; a save writes to them directly, as a
// shell's redirection would, and never puts a regular file in their place.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "CodePageGuard.h"
#include "Faults.h"
#include "SaveFixture.h"
#include "TestFiles.h"
#include "logic/Failure.h"
#include "logic/TextFileOutput.h"
#include "logic/WorkstationReader.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace wksbind {
namespace {

using testing::ScratchFolder;
using testing::Show;

const Lines kBatch{u"@echo off", u"arp.exe -d", u"arp.exe -s 192.168.0.11 00-1A-2B-3C-4D-5E",
                   u"exit"};
const char kBatchBytes[] =
    "@echo off\r\narp.exe -d\r\narp.exe -s 192.168.0.11 00-1A-2B-3C-4D-5E\r\nexit\r\n";

// A workstation file of `count` sections, and the binding lines it gives.
std::string WorkstationBytes(size_t count, Lines* bindings) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(100000 + i);
        bytes += "[001A2B" + n + "]\r\nName=PC" + n + "\r\nIpAddr=10.0." + std::to_string(i / 250) +
                 "." + std::to_string(i % 250) + "\r\n";
        const std::string line = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) +
                                 " 00-1A-2B-" + n.substr(0, 2) + "-" + n.substr(2, 2) + "-" +
                                 n.substr(4, 2);
        bindings->push_back(std::u16string(line.begin(), line.end()));
    }
    return bytes;
}

enum class Ends { kWritten, kCreateFailure, kWriteFailure };

// A target that is not a regular file, made for one case.
struct Stream {
    std::u16string path;
    // What reached the reader, read after the save; unset where nobody reads.
    std::function<std::string()> received;
    // Whether the target is still what it was made as.
    std::function<bool()> unchanged;
    testing::Undo undo;
};

struct StreamTarget {
    const char* name;
    Ends ends;
    // Makes the target in `root`; returns an empty text, or why it cannot be
    // made here.
    std::function<std::string(const std::u16string& root, Stream& stream)> make;
};

void PrintTo(const StreamTarget& target, std::ostream* out) {
    *out << target.name;
}

#ifdef _WIN32
const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::u16string PipeName() {
    static unsigned serial = 0;
    return u"\\\\.\\pipe\\wksbind-test-" + Utf8ToUtf16(std::to_string(GetCurrentProcessId())) +
           u"-" + Utf8ToUtf16(std::to_string(++serial));
}

// The server end of a new named pipe that the client end writes into.
HANDLE MakeInboundPipe(const std::u16string& name) {
    return CreateNamedPipeW(Wide(name), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16,
                            1 << 16, 0, nullptr);
}

// The NUL device, by its plain name or inside a folder: nothing may appear
// in the folder.
std::string NulDevice(const std::u16string& root, const std::u16string& name, Stream& stream) {
    stream.path = name.empty() ? u"NUL" : root + u"\\" + name;
    stream.unchanged = [root] { return testing::Listing(root).empty(); };
    return "";
}

std::vector<StreamTarget> StreamTargets() {
    return {
        {"NulDevice", Ends::kWritten,
         [](const std::u16string& root, Stream& stream) { return NulDevice(root, u"", stream); }},
        {"NulDeviceInAFolder", Ends::kWritten,
         [](const std::u16string& root, Stream& stream) {
             return NulDevice(root, u"NUL", stream);
         }},
        {"NamedPipeWithItsServer", Ends::kWritten,
         [](const std::u16string&, Stream& stream) {
             stream.path = PipeName();
             const HANDLE server = MakeInboundPipe(stream.path);
             if (server == INVALID_HANDLE_VALUE) return std::string("no named pipe here");
             stream.undo.Add([server] { CloseHandle(server); });
             stream.received = [server] {
                 std::string bytes(4096, '\0');
                 DWORD got = 0;
                 ReadFile(server, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
                 return bytes.substr(0, got);
             };
             stream.unchanged = [] { return true; };
             return std::string();
         }},
    };
}
#else
std::string Native(const std::u16string& path) {
    return fs::path(path).string();
}

// A device node of the given numbers: a copy of /dev/null or /dev/full that
// the test may lose without harm.
std::string DeviceNode(const std::u16string& root, unsigned minor, Stream& stream) {
    const std::string node = Native(root) + "/device";
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) {
        return "cannot make a device node here (" + std::string(strerror(errno)) + "): needs root";
    }
    stream.path = fs::path(node).u16string();
    stream.unchanged = [node, minor] {
        struct stat info;
        return lstat(node.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
               info.st_rdev == makedev(1, minor);
    };
    return "";
}

std::vector<StreamTarget> StreamTargets() {
    return {
        {"NullDevice", Ends::kWritten,
         [](const std::u16string& root, Stream& stream) { return DeviceNode(root, 3, stream); }},
        {"FullDevice", Ends::kWriteFailure,
         [](const std::u16string& root, Stream& stream) { return DeviceNode(root, 7, stream); }},
        {"SymbolicLinkToANullDevice", Ends::kWritten,
         [](const std::u16string& root, Stream& stream) {
             const std::string refused = DeviceNode(root, 3, stream);
             if (!refused.empty()) return refused;
             const std::string link = Native(root) + "/MACIP.BAT";
             symlink("device", link.c_str());
             const auto device = stream.unchanged;
             stream.unchanged = [device, link] { return device() && fs::is_symlink(link); };
             stream.path = fs::path(link).u16string();
             return std::string();
         }},
        {"FifoWithItsReader", Ends::kWritten,
         [](const std::u16string& root, Stream& stream) {
             const std::string fifo = Native(root) + "/MACIP.BAT";
             mkfifo(fifo.c_str(), 0600);
             const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             stream.undo.Add([reader] { close(reader); });
             stream.path = fs::path(fifo).u16string();
             stream.received = [reader] {
                 std::string bytes(4096, '\0');
                 const ssize_t got = read(reader, bytes.data(), bytes.size());
                 return bytes.substr(0, got < 0 ? 0 : static_cast<size_t>(got));
             };
             stream.unchanged = [fifo] { return fs::is_fifo(fifo); };
             return std::string();
         }},
        // A socket cannot be opened as a file: the save is refused.
        {"Socket", Ends::kCreateFailure,
         [](const std::u16string& root, Stream& stream) {
             const std::string path = Native(root) + "/MACIP.BAT";
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (path.size() >= sizeof address.sun_path) return std::string("path too long");
             memcpy(address.sun_path, path.c_str(), path.size() + 1);
             const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address);
             stream.undo.Add([server] { close(server); });
             stream.path = fs::path(path).u16string();
             stream.unchanged = [path] { return fs::is_socket(path); };
             return std::string();
         }},
    };
}
#endif

class StreamTargetTest : public testing::SaveCaseTest<StreamTarget> {};

TEST_P(StreamTargetTest, IsWrittenDirectlyAndNeverReplaced) {
    const StreamTarget& target = GetParam();
    Stream stream;
    const std::string refused = target.make(folder_.Root().u16string(), stream);
    if (!refused.empty()) GTEST_SKIP() << refused;

    Ends ends = Ends::kWritten;
    try {
        SaveTextLines(stream.path, kBatch);
    } catch (const EFCreateError& failure) {
        ends = Ends::kCreateFailure;
        EXPECT_THAT(Show(failure.Message()), ::testing::StartsWith("Cannot create file \""));
    } catch (const EWriteError&) {
        ends = Ends::kWriteFailure;
    }
    EXPECT_EQ(ends, target.ends);
    if (stream.received) {
        EXPECT_EQ(stream.received(), kBatchBytes);
    }
    EXPECT_TRUE(stream.unchanged()) << "the target was replaced";
    for (const std::u16string& name : testing::Listing(folder_.Root().u16string())) {
        EXPECT_EQ(name.find(u"wksbind"), std::u16string::npos) << "left behind: " << Show(name);
    }
}

INSTANTIATE_TEST_SUITE_P(SaveToAStream, StreamTargetTest, ::testing::ValuesIn(StreamTargets()),
                         [](const auto& info) { return std::string(info.param.name); });

// A pipe read to its end: more than one read's worth, and more than its own
// buffer holds, so the reader waits for the writer while reading.
TEST(ReadFromAStream, TakesEveryByteUpToTheEnd) {
    const testing::CodePageGuard western(1252);
    Lines expected;
    const std::string bytes = WorkstationBytes(20000, &expected);
    ASSERT_GT(bytes.size(), 256u << 10);
#ifdef _WIN32
    const std::u16string name = PipeName();
    const HANDLE server =
        CreateNamedPipeW(Wide(name), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16,
                         1 << 16, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::thread writer([&] {
        ConnectNamedPipe(server, nullptr);
        DWORD written = 0;
        WriteFile(server, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        FlushFileBuffers(server);
        CloseHandle(server);
    });
    const std::u16string path = name;
#else
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A reader that stopped early closes the pipe: the writer then ends with
    // EPIPE instead of waiting forever, or of being killed by SIGPIPE.
    const sighandler_t handler = signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        for (std::string_view rest = bytes; !rest.empty();) {
            const ssize_t written = write(ends[1], rest.data(), rest.size());
            if (written <= 0) break;
            rest.remove_prefix(static_cast<size_t>(written));
        }
        close(ends[1]);
    });
    // As a shell's process substitution <(...) names it.
    const std::u16string path = u"/dev/fd/" + Utf8ToUtf16(std::to_string(ends[0]));
#endif
    const Lines bindings = ReadWorkstationFile(path);
#ifndef _WIN32
    close(ends[0]);
    writer.join();
    signal(SIGPIPE, handler);
#else
    writer.join();
#endif
    EXPECT_EQ(bindings.size(), expected.size());
    EXPECT_TRUE(bindings == expected);
}

#ifndef _WIN32
// What a FIFO holds is read, though its size is 0.
TEST(ReadFromAStream, FifoGivesWhatItHolds) {
    ScratchFolder folder;
    const testing::CodePageGuard western(1252);
    const std::string fifo = Native(folder.Path(u"wks.ini"));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Its own reader keeps the FIFO's bytes while no writer is left.
    const int keeper = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string bytes = "[001A2B3C4D5E]\r\nIpAddr=192.168.0.11\r\n";
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(writer);
    EXPECT_EQ(ReadWorkstationFile(fs::path(fifo).u16string()),
              Lines{u"192.168.0.11 00-1A-2B-3C-4D-5E"});
    close(keeper);
}
#endif

}  // namespace
}  // namespace wksbind
