// What each host does for a FileReplacement (FileReplacementPosix.cpp,
// FileReplacementWindows.cpp): the system calls of a save. Which of them a
// save makes, and in what order, FileReplacement.cpp decides for both.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace wksbind::platform {

// What a save finds at its path.
enum class Found {
    Nothing,     // no file yet
    Stream,      // not a file on a disk: a device, a pipe (kept open for writing)
    File,        // a file to replace
    LinkedFile,  // a file with other hard links
};

// One save's files: the target, the stream, the new file beside the target.
// A call raises EFCreateError, naming the target, when the system refuses it,
// and EWriteError when a write fails.
class ReplacementHost {
  public:
    // Refuses a path that can name no file.
    explicit ReplacementHost(const std::u16string& path);
    ~ReplacementHost();
    ReplacementHost(const ReplacementHost&) = delete;
    ReplacementHost& operator=(const ReplacementHost&) = delete;

    // Opens what stands at the path for writing, which creates and cuts
    // nothing, and tells what it is. Refuses a folder and a file that may not
    // be written.
    Found Look();
    // Makes a new file beside the target, removed should the program end
    // before it takes the target's place. False when the folder refuses new
    // files, or the new file cannot be given what the target is, and
    // `orInPlace` says the target may then be written in place; that refusal
    // is raised otherwise.
    bool MakeNewFile(bool orInPlace);
    // Writes to the stream or to the new file; false when a write fails.
    bool Write(std::string_view bytes);
    // Closes the stream or the new file, written through to the disk first
    // when `throughToDisk`; false when either reports a failure.
    bool Close(bool throughToDisk);
    // The new file, closed, takes the target's place.
    void PutNewFileInPlace();
    // Removes the new file of a save that does not end.
    void DropNewFile();
    // Writes `bytes` over the target itself, which so keeps all it is, and
    // puts its previous bytes back when that fails.
    void WriteInPlace(std::string_view bytes);

  private:
    struct Files;  // the host's handles and names
    std::unique_ptr<Files> files_;
};

}  // namespace wksbind::platform
