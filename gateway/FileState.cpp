/*
 * Compares files by their stat fields and probes for writers by asking for a read lease, without
 * reading any content.
 */
#include "gateway/FileState.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wksbind::gateway {
namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

// Two failed stamps with the same errno are equal, so a file that stays missing counts as
// unchanged.
bool FileStamp::operator==(const FileStamp& other) const {
    return error == other.error && device == other.device && inode == other.inode &&
           size == other.size && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
}

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        stamp.error = errno;
        return stamp;
    }
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    return stamp;
}

Writers WritersOf(const std::string& path) {
    signal(SIGIO, SIG_IGN);
    // A read lease needs a read-only descriptor; O_NONBLOCK keeps the open from hanging on a FIFO
    // without a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return Writers::Unknown;
    Writers writers = Writers::Unknown;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        // EAGAIN means a conflicting open; other refusals say nothing about writers and stay
        // Unknown.
        writers = Writers::None;
    } else if (errno == EAGAIN) {
        writers = Writers::Some;
    }
    close(fd);
    return writers;
}

}  // namespace wksbind::gateway
