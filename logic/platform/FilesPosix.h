// POSIX hosts: what reading and saving a file share. File names go to the
// system as the bytes the user gave (SystemText.h), failures come back as the
// system's text.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

#include "logic/platform/OwnedHandle.h"
#include "logic/platform/Reading.h"

namespace wksbind::platform {

// The bytes of a path, exactly as the user gave them. Raises EFOpenError when
// it has none (a character the system's set lacks).
std::string NativePath(const std::u16string& path);

// Why `path` cannot name a file at all, or 0: a NUL, or a character that
// the system's set cannot write.
int NameError(const std::u16string& path);

// The system's text for `error`.
std::u16string ErrorText(int error);

// The path made absolute against the current directory, with "." and ".."
// folded away as the Windows build's GetFullPathNameW does.
std::u16string FullPath(const std::u16string& path);

[[noreturn]] void RaiseOpenFailure(const std::u16string& path, int error);
[[noreturn]] void RaiseCreateFailure(const std::u16string& path, int error);

struct Descriptor {
    using Handle = int;
    static int None() { return -1; }
    static bool Close(int fd) { return close(fd) == 0; }
};

// A file descriptor, closed when it goes unless closed before.
using OpenFile = OwnedHandle<Descriptor>;

// Waits for the writer of a FIFO or a device opened without waiting.
void MakeBlocking(int fd);

// Reads up to `size` bytes from where `fd` stands; fewer when a read stops early.
FileBytes ReadUpTo(int fd, size_t size);

// Reads from `fd` to its end, however far that is: a pipe, a device or another
// stream, whose size says nothing about what it delivers.
FileBytes ReadToTheEnd(int fd);

// False when a write fails.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace wksbind::platform
