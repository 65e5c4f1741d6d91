// What can be known of a file without reading it: whether it is still the
// same (its stamp) and whether a writer holds it open.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace wksbind::gateway {

// The file behind a path as stat(2) sees it: another file, or the same one
// written, cut or touched, gives another stamp.
struct FileStamp {
    int error = 0;  // stat's errno: ENOENT while the file is missing
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};

    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

FileStamp StampOf(const std::string& path);

enum class Writers {
    None,     // nobody has the file open for writing
    Some,     // someone does
    Unknown,  // the system would not tell (a lease is refused: not the file's owner, or
              // a file system without leases)
};

// Whether a process holds the file open for writing, from whether the kernel
// grants a read lease on it (it does not while anyone does). The lease is
// given back at once; SIGIO, which a writer opening the file in that moment
// would send, is ignored.
Writers WritersOf(const std::string& path);

}  // namespace wksbind::gateway
