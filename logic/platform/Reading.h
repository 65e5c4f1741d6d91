// What a host provides for reading a file: the whole of it, or piece by piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace wksbind::platform {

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
// readers only, or standard input. A regular file gives its bytes up to the
// size it has when opened; anything else (a pipe, a device, standard input
// whatever it is) gives bytes until its end.
class InputFile {
  public:
    struct StandardInput {};

    // Raises EFOpenError when the file cannot be opened.
    explicit InputFile(const std::u16string& path);
    // The command-line tool's "-". Raises EFOpenError, naming the file "-",
    // when there is none (or it is a folder).
    explicit InputFile(StandardInput);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The next bytes, at most `most` (at least 1) of them, valid until the
    // next call; empty at the end. A read that fails ends the file where it
    // stands, and so does a regular file that shrinks while it is read.
    std::string_view Next(size_t most);
    // False for a pipe, a device, a socket: a stream that gives bytes until it ends.
    bool IsRegularFile() const { return regularFile_; }

  private:
    struct Mapping;  // where the host maps a regular file instead of copying it
    std::string_view Read(size_t most);
    // The read buffer, with room for `most` bytes.
    char* Buffer(size_t most) {
        if (bufferSize_ < most) {
            buffer_.reset(new char[most]);
            bufferSize_ = most;
        }
        return buffer_.get();
    }

    std::intptr_t handle_;
    bool owned_ = true;         // closed at the end; standard input stays open
    bool regular_ = false;      // read up to the size it had when opened
    bool regularFile_ = false;  // the same, or standard input redirected from a file
    bool ended_ = false;
    unsigned long long left_ = 0;
    std::unique_ptr<char[]> buffer_;
    size_t bufferSize_ = 0;
    std::unique_ptr<Mapping> mapping_;
};

// Reads a whole existing file, sharing it with readers only. Raises
// EFOpenError when it cannot be opened. A regular file is read in one piece of
// its size; a pipe, a device or another stream up to its end. A read that
// stops early delivers the bytes read so far.
FileBytes ReadFileBytes(const std::u16string& path);

}  // namespace wksbind::platform
