// Faults injected into the file system for the reliability tests, each undone
// by an Undo. A function that cannot inject its fault on this host returns
// why (for GTEST_SKIP); it returns an empty text when the fault is in place.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wksbind::testing {

// Steps that put things back, run newest first by Now() or at the end of scope.
class Undo {
  public:
    Undo() = default;
    ~Undo() { Now(); }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;

    void Add(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void Now() {
        while (!steps_.empty()) {
            steps_.back()();
            steps_.pop_back();
        }
    }

  private:
    std::vector<std::function<void()>> steps_;
};

std::u16string FolderOf(const std::u16string& path);
void MakeFolder(const std::u16string& path);
void WriteFile(const std::u16string& path, std::string_view bytes);
// Names in a folder, sorted; none when the folder is missing or its path too long.
std::vector<std::u16string> Listing(const std::u16string& folder);

#ifdef _WIN32
// Another handle holds the file open, sharing it with nobody or with readers.
std::string HoldOpen(const std::u16string& path, bool shareWithReaders, Undo& undo);
// The read-only attribute.
std::string MakeReadOnly(const std::u16string& path, Undo& undo);
#else
// The immutable attribute (chattr +i): stops even root, for whom permission
// bits stop nothing.
std::string MakeImmutable(const std::u16string& path, Undo& undo);
// A tmpfs of `bytes` mounted on `folder` (root only).
std::string MountSmallDisk(const std::u16string& folder, size_t bytes, Undo& undo);
// Fills the disk that holds `path` to the last byte.
void FillDisk(const std::u16string& path);
// Files of this process may not grow beyond `bytes`; SIGXFSZ is ignored, so a
// write beyond the limit fails with EFBIG.
std::string LimitFileSize(size_t bytes, Undo& undo);
#endif

}  // namespace wksbind::testing
