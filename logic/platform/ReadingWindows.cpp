// Windows: reading a file, whole or piece by piece, through ReadFile.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "logic/Failure.h"
#include "logic/platform/FilesWindows.h"
#include "logic/platform/Reading.h"

namespace wksbind::platform {

// Opens a file for reading and delivers its bytes either in one go or piece by piece.
// ReadFileBytes sizes its read by the length of a disk file and reads pipes and devices to their
// end. InputFile keeps a handle between calls, and each Next goes through Read, which updates the
// remaining count and the end flag.
FileBytes ReadFileBytes(const std::u16string& path) {
    // CreateFileW stops at the first NUL, so such a path would open a different, shorter name.
    if (HasNul(path)) RaiseOpenFailure(path, ERROR_INVALID_NAME);
    const OpenHandle file(CreateFileW(Wide(SystemPath(path)), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) RaiseOpenFailure(path, GetLastError());
    // A pipe or a device: every byte its writer sends, up to the end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return ReadToTheEnd(file.get());
    LARGE_INTEGER size{};
    GetFileSizeEx(file.get(), &size);
    // Checked before the cast to size_t: in a 32-bit build, 5 GiB would wrap to 1 GiB.
    if (static_cast<unsigned long long>(size.QuadPart) > PTRDIFF_MAX) throw std::bad_alloc();
    return ReadUpTo(file.get(), static_cast<size_t>(size.QuadPart));
}

// Files are read here, never mapped.
struct InputFile::Mapping {};

InputFile::InputFile(const std::u16string& path) {
    if (HasNul(path)) RaiseOpenFailure(path, ERROR_INVALID_NAME);
    const HANDLE file = CreateFileW(Wide(SystemPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseOpenFailure(path, GetLastError());
    handle_ = reinterpret_cast<std::intptr_t>(file);
    LARGE_INTEGER size{};
    // The size is asked only of a disk file; otherwise both flags are false and left_ puts no
    // limit on Read.
    regular_ = regularFile_ = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size);
    if (regular_) left_ = static_cast<unsigned long long>(size.QuadPart);
}

InputFile::InputFile(StandardInput) : owned_(false) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // GetStdHandle gives null when the process has no standard input.
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        throw EFOpenError(u"-", SystemErrorText(ERROR_INVALID_HANDLE));
    }
    handle_ = reinterpret_cast<std::intptr_t>(input);
    regularFile_ = GetFileType(input) == FILE_TYPE_DISK;
}

InputFile::~InputFile() {
    // Standard input belongs to the process and stays open.
    if (owned_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::string_view InputFile::Next(size_t most) {
    return Read(most);
}

std::string_view InputFile::Read(size_t most) {
    // With 10 bytes left, a request for 4096 shrinks to at most 10. Comparing in 64 bits keeps a
    // large left_ from being cut.
    if (regular_) most = static_cast<size_t>(std::min<unsigned long long>(most, left_));
    most = std::min(most, kPiece);
    // A request for zero bytes returns empty without setting ended_.
    if (ended_ || most == 0) return {};
    char* const buffer = Buffer(most);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(most), &got,
                  nullptr) ||
        got == 0) {
        // Later calls return empty without touching the handle again.
        ended_ = true;
        left_ = 0;
        return {};
    }
    if (regular_) left_ -= got;
    return {buffer, got};
}

}  // namespace wksbind::platform
