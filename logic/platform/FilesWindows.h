// Windows: what reading and saving a file share. File names go to the system
// as UTF-16, long ones as "\\?\" paths; failures come back as the system's
// text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "logic/platform/OwnedHandle.h"
#include "logic/platform/Reading.h"

namespace wksbind::platform {

// Reads and writes go in pieces that fit the DWORD lengths of the Win32 calls.
constexpr size_t kPiece = size_t{1} << 28;

inline const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline bool HasNul(const std::u16string& path) {
    return path.find(u'\0') != std::u16string::npos;
}

std::u16string SystemErrorText(DWORD error);

// The path made absolute, as GetFullPathNameW makes it; the path itself when
// it cannot be.
std::u16string FullPath(const std::u16string& path);

// The path as the file functions take it: paths too long for the plain form
// go as "\\?\" paths, which reach up to 32,767 characters.
std::u16string SystemPath(const std::u16string& path);

[[noreturn]] void RaiseOpenFailure(const std::u16string& path, DWORD error);
[[noreturn]] void RaiseCreateFailure(const std::u16string& path, DWORD error);

struct WindowsHandle {
    using Handle = HANDLE;
    static HANDLE None() { return INVALID_HANDLE_VALUE; }
    static bool Close(HANDLE handle) { return CloseHandle(handle) != 0; }
};

// A handle, closed when it goes unless closed before.
using OpenHandle = OwnedHandle<WindowsHandle>;

// Reads up to `size` bytes from where `file` stands; fewer when a read stops early.
FileBytes ReadUpTo(HANDLE file, size_t size);

// Reads from `file` to its end, however far that is: a pipe, a device or
// another stream, whose size says nothing about what it delivers.
FileBytes ReadToTheEnd(HANDLE file);

// False when a write fails.
bool WriteAll(HANDLE file, std::string_view bytes);

}  // namespace wksbind::platform
