// What a host provides for saving a file: its bytes replace the target's in
// one step, or else as safely as the target allows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace wksbind::platform {

// A save at `path` made in steps: the bytes are written as they come, and the
// target shows them once Commit succeeds. An existing regular file is replaced
// in one step: the bytes go to a new file beside it, which then takes its
// place and what the old one was (its owner, group and mode on POSIX; its
// attributes, creation time and security on Windows). Where that cannot be (a
// file with other hard links, a folder that new files may not be made in, an
// owner that cannot be given), the bytes are kept until Commit and the file is
// then written in place, its previous bytes put back when that fails. A
// target that is not a regular file (a device, a pipe) is written directly,
// never replaced. On any failure, and when the save is dropped before Commit,
// a regular target keeps its bytes and no temporary file remains.
class FileReplacement {
  public:
    // Raises EFCreateError when the target cannot be created or replaced.
    explicit FileReplacement(const std::u16string& path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Raises EWriteError when a write fails.
    void Write(std::string_view bytes);
    // Raises EFCreateError when the target cannot be replaced, EWriteError
    // when a write fails.
    void Commit();

  private:
    struct Target;  // how the target is written (FileReplacement.cpp)
    std::unique_ptr<Target> target_;
};

// Saves `bytes` at `path` as a FileReplacement does, in one step.
inline void ReplaceFileContent(const std::u16string& path, std::string_view bytes) {
    FileReplacement file(path);
    file.Write(bytes);
    file.Commit();
}

}  // namespace wksbind::platform
