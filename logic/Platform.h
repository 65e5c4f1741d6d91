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

// True when the conversions below work with `codePage` as the ANSI code page
// (Windows: IsValidCodePage; POSIX hosts: iconv converts its character set
// both ways).
bool IsSupportedCodePage(unsigned codePage);

// Code pages whose conversions carry a shift state from one character to the
// next (ISO-2022, HZ, UTF-7, ISCII): an ASCII byte may stand for something
// else, and a text is converted in one piece.
constexpr bool KeepsShiftState(unsigned codePage) {
    switch (codePage) {
        case 50220:
        case 50221:
        case 50222:
        case 50225:
        case 50227:
        case 50229:
        case 52936:
        case 65000:
            return true;
        default:
            return codePage >= 57002 && codePage <= 57011;
    }
}

// Decodes bytes in the ANSI code page. Never fails: an unmapped sequence
// becomes a replacement character.
std::u16string DecodeAnsi(std::string_view bytes);

// True when the ANSI code page is UTF-8 or a single-byte code page in which
// every byte below 0x80 is that ASCII character and no other byte is an
// ASCII character: its lines can be found and told apart in the bytes
// themselves.
bool AnsiCodePageKeepsAscii();

// True when the ANSI code page is 936 as both hosts convert it: a lead byte
// (81 to FE) and the byte behind it, whatever that is but NUL, make one
// character; every other byte below 0x80 is that ASCII character. Its lines
// can be found in the bytes once a CR or LF taken as a second byte is told
// from a line break.
bool AnsiCodePagePairsLeadBytes();

// Encodes text in the ANSI code page. Never fails: a character the code page
// lacks becomes its best-fit or default character on Windows, "?" for each of
// its code units on POSIX hosts.
std::string EncodeAnsi(std::u16string_view text);

#ifndef _WIN32
// POSIX hosts: file names, arguments and messages are bytes in the locale's
// character set (LC_ALL, LC_CTYPE or LANG; UTF-8 when it names none). The
// decoding keeps every byte: one that is no character of the set becomes the
// lone surrogate U+DC00 + byte, which the path encoding turns back into that
// byte, so a name reaches the file system as the bytes it came as. A path
// with a character the set lacks names no file (open and create fail).
std::u16string DecodeSystemText(std::string_view bytes);

// Text for the terminal: escaped bytes as they came, a character the set
// lacks as "?".
std::string EncodeSystemText(std::u16string_view text);
#endif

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
    bool owned_ = true;  // closed at the end; standard input stays open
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
    struct Target;  // how this host saves, and where
    std::unique_ptr<Target> target_;
};

// Saves `bytes` at `path` as a FileReplacement does, in one step.
inline void ReplaceFileContent(const std::u16string& path, std::string_view bytes) {
    FileReplacement file(path);
    file.Write(bytes);
    file.Commit();
}

}  // namespace wksbind::platform
