// The seam between the logic and the host system: the ANSI code page, its
// conversions, and the few file operations the logic needs. Implemented once
// for Windows (PlatformWindows.cpp) and once for POSIX hosts (PlatformPosix.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace wksbind::platform {

// The code page that stands for the system's ANSI code page. Queried from the
// system at first use and kept for the rest of the run, unless overridden.
unsigned AnsiCodePage();

// Makes `codePage` stand for the ANSI code page from now on (the command-line
// tool's --codepage, and tests). 0 goes back to the system's code page.
void OverrideAnsiCodePage(unsigned codePage);

// Decodes bytes in the ANSI code page. Never fails: an unmapped sequence
// becomes a replacement character.
std::u16string DecodeAnsi(std::string_view bytes);

// True when the ANSI code page is one in which every byte below 0x80 that
// begins a character is that ASCII character, with no shift states, and in
// which NUL, CR and LF never continue a character: its lines can be found
// and told apart in the bytes themselves.
bool AnsiCodePageKeepsAscii();

// Encodes text in the ANSI code page. Never fails: a character the code page
// lacks becomes its best-fit or default character.
std::string EncodeAnsi(std::u16string_view text);

// A file's bytes. The block is not cleared when it is made: the bytes of a
// large file are written once, by the read itself.
class FileBytes {
  public:
    FileBytes() = default;
    explicit FileBytes(size_t room) : data_(new char[room]), size_(room) {}

    char* data() { return data_.get(); }
    size_t size() const { return size_; }
    void Shorten(size_t size) { size_ = size < size_ ? size : size_; }
    operator std::string_view() const { return {data_.get(), size_}; }

  private:
    std::unique_ptr<char[]> data_;
    size_t size_ = 0;
};

// An existing file opened for reading from its first byte, sharing it with
// readers only. A regular file gives its bytes up to the size it has when
// opened; anything else (a pipe, a device) gives bytes until its end.
class InputFile {
  public:
    // Raises EFOpenError when the file cannot be opened.
    explicit InputFile(const std::u16string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to `room` bytes into `buffer` and returns how many came; 0 at
    // the end. A read that fails ends the file where it stands.
    size_t Read(char* buffer, size_t room);
    // True for a regular file, which has RemainingSize bytes still to give.
    bool IsRegular() const { return regular_; }
    unsigned long long RemainingSize() const { return left_; }

  private:
    std::intptr_t handle_;
    bool regular_ = false;
    bool ended_ = false;
    unsigned long long left_ = 0;
};

// Reads a whole existing file through InputFile: a regular file in one read
// of its size. Raises EFOpenError when it cannot be opened. A read that stops
// early delivers the bytes read so far.
FileBytes ReadFileBytes(const std::u16string& path);

// A new file that takes the place of the file at `path` in one step once it
// is complete: its bytes go to a new file beside the target, which replaces
// the target on Commit. Until then, and on any failure, the target is left as
// it was; no temporary file remains.
class ReplacementFile {
  public:
    // Raises EFCreateError when the target cannot be created or replaced.
    explicit ReplacementFile(const std::u16string& path);
    // Without Commit the new file is removed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Appends bytes. Raises EWriteError when a write fails.
    void Write(std::string_view bytes);
    // Puts the new file in the target's place. Raises EWriteError or
    // EFCreateError.
    void Commit();

  private:
    struct Files;
    std::unique_ptr<Files> files_;
};

// Replaces the file at `path` by `bytes` in one step (ReplacementFile).
// Raises EFCreateError when the target cannot be created or replaced,
// EWriteError when a write fails.
void ReplaceFileContent(const std::u16string& path, std::string_view bytes);

}  // namespace wksbind::platform
