// The workstation file followed with inotify, whatever happens to it or to
// its folder: the file itself (written in place, also behind a symbolic
// link), its folder (the file replaced, renamed away, removed) and the
// folder's parent (the folder removed, renamed away, made again or replaced
// by a link); while the folder is missing, the nearest folder above it that
// exists, until the path can be followed again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gateway/Descriptor.h"

struct inotify_event;

namespace wksbind::gateway {

// What the events read at once told.
struct FileEvents {
    bool changed = false;  // the file may hold something else now
    bool gone = false;     // it or a folder on its path was deleted or renamed away
};

class FileWatch {
  public:
    // Raises Failure when inotify cannot be had. A path that cannot be
    // watched yet is watched from the nearest folder above it that exists.
    explicit FileWatch(const std::string& path);
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    int Fd() const { return fd_.Get(); }

    // Takes the watches anew, as the path leads now.
    void Follow();

    // Every event waiting, without blocking. The watches follow the path
    // again where it changed.
    FileEvents TakeEvents();

    // A writer has written to the file and not closed it since, as far as
    // the events tell.
    bool BeingWritten() const { return beingWritten_; }

  private:
    enum class Role { File, Folder, Above };
    struct Watch {
        int wd;
        Role role;
        std::string name;  // Folder and Above: the entry that leads to the file
    };
    // True when the watches must follow the path anew.
    bool TakeAbout(FileEvents& events, const Watch& watch, const inotify_event& event);
    void TakeWritten(FileEvents& events, std::uint32_t mask);

    const std::string path_;
    Descriptor fd_;
    std::vector<Watch> watches_;
    bool beingWritten_ = false;
};

}  // namespace wksbind::gateway
