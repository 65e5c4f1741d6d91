#include "gateway/InterfaceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "gateway/Netlink.h"
#include "gateway/Phrase.h"

namespace wksbind::gateway {
namespace {

// The file holds "PID keeping" or "PID once", a line break and the path.
constexpr char kKeeping[] = "keeping";
constexpr char kOnce[] = "once";
// A refused run looks again this often: for a run Once to end, or for a new
// holder to have written its line.
constexpr std::chrono::milliseconds kLookAgain{20};
// How long a holder may take to write its line before the line is believed
// as it is.
constexpr int kLooksForTheHoldersLine = 50;

struct Holder {
    long pid = 0;
    bool keeping = false;
    std::string path;
};

std::optional<Holder> HolderNamedIn(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
        text.append(buffer, static_cast<size_t>(got));
    }
    const size_t lineEnd = text.find('\n');
    const size_t blank = text.find(' ');
    if (lineEnd == std::string::npos || blank > lineEnd) return std::nullopt;
    Holder holder;
    try {
        holder.pid = std::stol(text.substr(0, blank));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    holder.keeping = text.compare(blank + 1, lineEnd - blank - 1, kKeeping) == 0;
    holder.path = text.substr(lineEnd + 1);
    return holder;
}

// The process that holds the lock (0 when it is not in this process's PID
// namespace); nothing when none does.
std::optional<long> LockHolder(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &lock) < 0 || lock.l_type == F_UNLCK) return std::nullopt;
    return lock.l_pid;
}

bool TryLock(int fd, const std::string& interfaceName, const std::string& lockPath) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) == 0) return true;
    if (errno == EACCES || errno == EAGAIN) return false;
    RaiseSystemError(N_("cannot lock the table of %s: \"%s\": %s"), {interfaceName, lockPath},
                     errno);
}

void MakeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0755) == 0) {
        chmod(folder.c_str(), 0755);  // whatever the umask
    } else if (errno != EEXIST) {
        RaiseSystemError(N_("cannot make the folder \"%s\": %s"), {folder}, errno);
    }
}

void WriteHolder(int fd, Holding holding, const std::string& path) {
    const std::string text = std::to_string(getpid()) + " " +
                             (holding == Holding::Keeping ? kKeeping : kOnce) + "\n" + path;
    if (ftruncate(fd, 0) != 0) return;  // the lock holds all the same
    [[maybe_unused]] const ssize_t written = pwrite(fd, text.data(), text.size(), 0);
}

// Takes the lock, or raises the refusal; false when `giveUp` ended the wait.
bool Take(int fd, const std::string& interfaceName, const std::string& lockPath,
          const std::function<bool()>& giveUp) {
    for (int looks = 0; !TryLock(fd, interfaceName, lockPath); ++looks) {
        const std::optional<long> pid = LockHolder(fd);
        const std::optional<Holder> holder = pid ? HolderNamedIn(fd) : std::nullopt;
        const bool believed = holder && (holder->pid == *pid || looks >= kLooksForTheHoldersLine);
        if (believed && holder->keeping) {
            const long shown = *pid != 0 ? *pid : holder->pid;
            throw GatewayFailure({N_("%s: process %s keeps its table from \"%s\"; nothing is "
                                     "changed"),
                                  {interfaceName, std::to_string(shown), holder->path}});
        }
        if (giveUp && giveUp()) return false;
        std::this_thread::sleep_for(kLookAgain);
    }
    return true;
}

}  // namespace

InterfaceLock::InterfaceLock(const std::string& folder, const std::string& interfaceName,
                             Holding holding, const std::string& path,
                             const std::function<bool()>& giveUp) {
    MakeFolder(folder);
    const std::string lockPath = folder + "/" + interfaceName + ".lock";
    fd_.Reset(open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd_.Get() < 0) {
        RaiseSystemError(N_("cannot lock the table of %s: \"%s\": %s"), {interfaceName, lockPath},
                         errno);
    }
    held_ = Take(fd_.Get(), interfaceName, lockPath, giveUp);
    if (held_) WriteHolder(fd_.Get(), holding, path);
}

}  // namespace wksbind::gateway
