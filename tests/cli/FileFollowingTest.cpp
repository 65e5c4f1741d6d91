// The keeper's file side without a kernel's neighbour table: the watches
// that follow the file whatever happens to its folder, what can be known of
// a file being written, and the lock that lets one keeper hold an interface.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "../logic/TestFiles.h"
#include "gateway/FileState.h"
#include "gateway/FileWatch.h"
#include "gateway/InterfaceLock.h"
#include "logic/Failure.h"

namespace wksbind::gateway {
namespace {

namespace fs = std::filesystem;
using wksbind::testing::ScratchFolder;

// The stream is a temporary, so the file is written out and closed before the function returns,
// and a watch asked afterwards sees a finished write. An existing file is emptied and written in
// place: it stays the same file and does not get a new inode.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A file that cannot be opened reads as an empty string, which then fails the caller's comparison.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Each way the file or its folder can be replaced; afterwards the file at
// the path holds "new".
struct Replacement {
    // Also the name of the generated test, so it may hold only letters, digits and underscores.
    const char* name;
    bool gone;  // the file at the path was deleted or renamed away on the way
    // Gets the root besides the folder, because the replacements with links put other folders
    // beside it.
    std::function<void(const fs::path& root, const fs::path& folder)> make;
};

const Replacement kReplacements[] = {
    {"RewrittenInPlace", false,
     [](const fs::path&, const fs::path& folder) { WriteFile(folder / "wks.ini", "new"); }},
    {"RenamedOver", false,
     [](const fs::path&, const fs::path& folder) {
         // rename() puts the new file in place of the old one in a single step. The path leads to
         // a file at every moment, so `gone` is false although the old file is lost.
         WriteFile(folder / "wks.ini.new", "new");
         fs::rename(folder / "wks.ini.new", folder / "wks.ini");
     }},
    {"RenamedAwayAndWrittenAnew", true,
     [](const fs::path&, const fs::path& folder) {
         // Between these two steps the path leads nowhere, which is what `gone` reports, even
         // though a file is back by the time the events are taken.
         fs::rename(folder / "wks.ini", folder / "wks.ini~");
         WriteFile(folder / "wks.ini", "new");
     }},
    {"FolderRemovedAndMadeAgain", true,
     [](const fs::path&, const fs::path& folder) {
         fs::remove_all(folder);
         fs::create_directory(folder);
         WriteFile(folder / "wks.ini", "new");
     }},
    {"FolderRenamedAwayAndMadeAgain", true,
     [](const fs::path&, const fs::path& folder) {
         // The old file lives on under "etc.old". A watch tied to that file or folder alone would
         // go on following it there and miss the new one at the path.
         fs::rename(folder, folder.string() + ".old");
         fs::create_directory(folder);
         WriteFile(folder / "wks.ini", "new");
     }},
    {"FolderReplacedByALink", true,
     [](const fs::path& root, const fs::path& folder) {
         fs::create_directory(root / "elsewhere");
         WriteFile(root / "elsewhere" / "wks.ini", "new");
         fs::rename(folder, folder.string() + ".old");
         // The target is relative and is resolved from the folder that holds the link, so it means
         // root/elsewhere.
         fs::create_directory_symlink("elsewhere", folder);
     }},
    {"LinkedFolderPointedElsewhere", true,
     [](const fs::path& root, const fs::path& folder) {
         fs::create_directory(root / "first");
         fs::create_directory(root / "second");
         WriteFile(root / "second" / "wks.ini", "new");
         fs::rename(folder, root / "first" / "old");
         // The link is made under another name and then renamed to the folder's place, which is
         // free because the line above moved the folder away. Its target "second" is resolved from
         // the root both before and after, as the rename stays within the root.
         fs::create_directory_symlink("second", root / "link");
         fs::rename(root / "link", folder);
     }},
};

// An empty fixture that only carries the Replacement. It needs a name other than FileWatch, since
// gtest does not let plain tests and tests with a fixture class share a suite name.
class FileWatchFollows : public ::testing::TestWithParam<Replacement> {};

// Every replacement is seen, and so is the next write in place of the file
// the path leads to now: the watches followed the path.
TEST_P(FileWatchFollows, TheFileThePathLeadsTo) {
    const ScratchFolder scratch;
    const fs::path folder = scratch.Root() / "etc";
    fs::create_directory(folder);
    WriteFile(folder / "wks.ini", "old");
    // Made before the replacement, so that every step of it happens under watch.
    FileWatch watch((folder / "wks.ini").string());

    GetParam().make(scratch.Root(), folder);
    const FileEvents replaced = watch.TakeEvents();
    EXPECT_TRUE(replaced.changed);
    EXPECT_EQ(replaced.gone, GetParam().gone);
    // The first call must have used up all events of the replacement, including those met while
    // the watches were moved to the new file.
    EXPECT_FALSE(watch.TakeEvents().changed) << "nothing happened since";

    // Appending touches only the file itself, without a new name in the folder. It is noticed only
    // if the watches now cover the new file, and not the one that was there at the start.
    std::ofstream(folder / "wks.ini", std::ios::app) << " and newer";
    EXPECT_TRUE(watch.TakeEvents().changed) << "the file at the path written in place";
}

INSTANTIATE_TEST_SUITE_P(Ways, FileWatchFollows, ::testing::ValuesIn(kReplacements),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileWatch, FollowsAFolderMadeOnlyLater) {
    const ScratchFolder scratch;
    const fs::path folder = scratch.Root() / "etc" / "wksbind";
    // Neither "etc" nor "etc/wksbind" exists yet, and the watch must still be made without an
    // error.
    FileWatch watch((folder / "wks.ini").string());
    // Both levels appear before events are taken once, so a single TakeEvents has to follow the
    // path down through two new folders. Only then is the write further below noticed. The new
    // folders count as a change even without a file in them.
    fs::create_directories(folder);
    EXPECT_TRUE(watch.TakeEvents().changed);
    WriteFile(folder / "wks.ini", "new");
    EXPECT_TRUE(watch.TakeEvents().changed);
    std::ofstream(folder / "wks.ini", std::ios::app) << " and newer";
    EXPECT_TRUE(watch.TakeEvents().changed);
}

TEST(FileWatch, OtherFilesOfTheFolderAreNoChange) {
    const ScratchFolder scratch;
    WriteFile(scratch.Root() / "wks.ini", "old");
    FileWatch watch((scratch.Root() / "wks.ini").string());
    // The temporary name begins with the watched one, so names have to be compared whole. The
    // rename then goes to a third name and leaves wks.ini alone.
    WriteFile(scratch.Root() / "wks.ini.tmp", "new");
    fs::rename(scratch.Root() / "wks.ini.tmp", scratch.Root() / "other.ini");
    fs::create_directory(scratch.Root() / "sub");
    EXPECT_FALSE(watch.TakeEvents().changed);
}

TEST(FileWatch, AWriteNotClosedYetIsBeingWritten) {
    const ScratchFolder scratch;
    const std::string path = (scratch.Root() / "wks.ini").string();
    WriteFile(path, "old");
    FileWatch watch(path);
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "[00", 3), 3);
    // Events are taken before each question to BeingWritten, here and again after close(), so that
    // it is asked once the events up to that point have been read.
    watch.TakeEvents();
    EXPECT_TRUE(watch.BeingWritten());
    close(fd);
    watch.TakeEvents();
    EXPECT_FALSE(watch.BeingWritten());
}

TEST(FileState, WritersAreThoseThatHoldTheFileOpenForWriting) {
    const ScratchFolder scratch;
    const std::string path = (scratch.Root() / "wks.ini").string();
    WriteFile(path, "old");
    EXPECT_EQ(WritersOf(path), Writers::None);
    // An open reader must not count, or a file somebody is merely viewing would look as if it were
    // being written.
    const int reader = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(WritersOf(path), Writers::None);
    const int writer = open(path.c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(WritersOf(path), Writers::Some) << "even one that has written nothing";
    close(writer);
    EXPECT_EQ(WritersOf(path), Writers::None);
    close(reader);
    // A missing file gives Unknown rather than None: not being able to tell is kept apart from
    // knowing that nobody writes.
    EXPECT_EQ(WritersOf(path + ".missing"), Writers::Unknown);
}

TEST(FileState, StampTellsEveryChange) {
    const ScratchFolder scratch;
    const std::string path = (scratch.Root() / "wks.ini").string();
    WriteFile(path, "old");
    const FileStamp first = StampOf(path);
    EXPECT_EQ(StampOf(path), first);
    // The second write keeps the file and its size, so its time is what tells the stamps apart.
    // File times advance in steps of a few milliseconds, and without the pause both writes could
    // carry the same one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WriteFile(path, "new");  // the same size
    EXPECT_NE(StampOf(path), first);
    EXPECT_EQ(StampOf(path + ".missing").error, ENOENT);
}

// A child process that takes the lock and holds it until it is killed, or
// for `holdFor` when that is given, then makes the file `done`.
pid_t HoldInChild(const std::string& folder, Holding holding, const std::string& path,
                  std::chrono::milliseconds holdFor = std::chrono::milliseconds::zero(),
                  const fs::path& done = {}) {
    // The child writes one byte into this pipe once it has the lock. The parent waits for it, so
    // the tests need no guessed delay before they compete for the lock.
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        {
            // The inner block ends the lock's life before _exit(), which would not run its
            // destructor.
            const InterfaceLock lock(folder, "br-lan", holding, path);
            [[maybe_unused]] const ssize_t written = write(ready[1], "", 1);
            if (holdFor == std::chrono::milliseconds::zero()) pause();
            std::this_thread::sleep_for(holdFor);
            // Written while the lock is still held. Whoever gets the lock after this child has
            // released it must therefore find the file.
            WriteFile(done, "");
        }
        // _exit() and not return: the child is a copy of the test program and would otherwise go
        // on to run the remaining tests.
        _exit(0);
    }
    // The parent gives up its own writing end. If the child dies before it has the lock, read()
    // then sees the end of the pipe and returns, where it would otherwise wait for ever.
    close(ready[1]);
    char byte;
    [[maybe_unused]] const ssize_t got = read(ready[0], &byte, 1);
    close(ready[0]);
    return child;
}

void Reap(pid_t child) {
    kill(child, SIGKILL);
    // Waits until the process has really ended, so that its lock is gone when the caller tries it
    // next. SIGKILL lets no destructor run, so a lock that is free afterwards was freed by the end
    // of the process.
    waitpid(child, nullptr, 0);
}

TEST(InterfaceLock, AKeeperRefusesEveryOtherRunNamingItsProcessAndFile) {
    const ScratchFolder scratch;
    const std::string folder = (scratch.Root() / "run").string();
    const pid_t keeper = HoldInChild(folder, Holding::Keeping, "/etc/wksbind/wks.ini");
    ASSERT_GT(keeper, 0);
    struct stat status;
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds. The
    // folder did not exist before, so the child's lock made it.
    EXPECT_EQ(status.st_mode & 07777, 0755u) << "the folder is made for others to read";
    // A keeper holds on without an end, so a run once must be refused at once as well, not left
    // waiting.
    for (const Holding holding : {Holding::Keeping, Holding::Once}) {
        try {
            const InterfaceLock second(folder, "br-lan", holding, "/tmp/other.ini");
            ADD_FAILURE() << "a second run took the lock";
        } catch (const Failure& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "br-lan: process " + std::to_string(keeper) +
                          " keeps its table from \"/etc/wksbind/wks.ini\"; nothing is changed");
        }
    }
    EXPECT_NO_THROW(InterfaceLock(folder, "br-lan2", Holding::Keeping, "/tmp/other.ini"))
        << "another interface is free";
    Reap(keeper);
    EXPECT_NO_THROW(InterfaceLock(folder, "br-lan", Holding::Keeping, "/tmp/other.ini"))
        << "the lock ended with its holder";
}

TEST(InterfaceLock, ARunOnceIsWaitedFor) {
    const ScratchFolder scratch;
    const std::string folder = (scratch.Root() / "run").string();
    const fs::path done = scratch.Root() / "done";
    const pid_t once =
        HoldInChild(folder, Holding::Once, "/tmp/wks.ini", std::chrono::milliseconds(300), done);
    ASSERT_GT(once, 0);
    // The constructor blocks until the child lets go after about 300 milliseconds, then returns
    // with the lock. A holder marked Once is waited for where one marked Keeping is refused.
    EXPECT_NO_THROW(InterfaceLock(folder, "br-lan", Holding::Keeping, "/tmp/other.ini"));
    EXPECT_TRUE(fs::exists(done)) << "taken only once the run had ended";
    // No kill here: the child ends by itself, and this only collects it.
    waitpid(once, nullptr, 0);
}

// A keeper told to stop (SIGTERM) while it waits for a run once ends its wait
// without the lock, and the run once keeps it.
TEST(InterfaceLock, AWaitForARunOnceEndsWhenToldToGiveUp) {
    const ScratchFolder scratch;
    const std::string folder = (scratch.Root() / "run").string();
    const pid_t once = HoldInChild(folder, Holding::Once, "/tmp/wks.ini");
    ASSERT_GT(once, 0);
    int looks = 0;
    // The last argument is asked again and again during the wait, and its third answer is yes. The
    // constructor then returns without an exception, so a caller has to ask Held() before it
    // relies on the lock.
    const InterfaceLock waiting(folder, "br-lan", Holding::Keeping, "/tmp/other.ini",
                                [&] { return ++looks == 3; });
    EXPECT_FALSE(waiting.Held());
    EXPECT_EQ(looks, 3);
    // The lock file begins with the holder's process number and its kind. A run that only waits
    // must not write there, or others would be told of the wrong process.
    EXPECT_EQ(ReadFile(fs::path(folder) / "br-lan.lock").rfind(std::to_string(once) + " once", 0),
              0u)
        << "the holder's line stays";
    Reap(once);
    EXPECT_TRUE(
        InterfaceLock(folder, "br-lan", Holding::Keeping, "/tmp/other.ini", [] { return true; })
            .Held())
        << "a free lock is taken without a look at giving up";
}

}  // namespace
}  // namespace wksbind::gateway
