// Windows: the names of files, the texts of their failures, and the reads
// and writes that reading and saving share.
#include "logic/platform/FilesWindows.h"

#include <algorithm>

#include "logic/Failure.h"
#include "logic/platform/ReadLoops.h"

namespace wksbind::platform {
namespace {

// One read of at most `room` bytes: 0 at the end or on a failure (the end
// of a pipe is its writer closing it: ERROR_BROKEN_PIPE).
size_t ReadSome(HANDLE file, char* buffer, size_t room) {
    DWORD got = 0;
    const DWORD wanted = static_cast<DWORD>(std::min(room, kPiece));
    return ReadFile(file, buffer, wanted, &got, nullptr) ? got : 0;
}

}  // namespace

std::u16string SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
    LocalFree(buffer);
    return text;
}

std::u16string FullPath(const std::u16string& path) {
    const DWORD size = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::u16string full(size, u'\0');
    const DWORD length =
        GetFullPathNameW(Wide(path), size, reinterpret_cast<wchar_t*>(full.data()), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    return full;
}

// The path as the file functions take it: paths too long for the plain form
// go as "\\?\" paths, which reach up to 32,767 characters.
std::u16string SystemPath(const std::u16string& path) {
    constexpr size_t kRoomForTempName = 24;
    if (path.size() + kRoomForTempName < MAX_PATH) return path;
    const std::u16string full = FullPath(path);
    if (full.compare(0, 4, u"\\\\?\\") == 0) return full;
    if (full.compare(0, 2, u"\\\\") == 0) return u"\\\\?\\UNC" + full.substr(1);
    return u"\\\\?\\" + full;
}

[[noreturn]] void RaiseOpenFailure(const std::u16string& path, DWORD error) {
    throw EFOpenError(FullPath(path), SystemErrorText(error));
}

[[noreturn]] void RaiseCreateFailure(const std::u16string& path, DWORD error) {
    throw EFCreateError(FullPath(path), SystemErrorText(error));
}

FileBytes ReadUpTo(HANDLE file, size_t size) {
    return ReadUpToBy(size,
                      [file](char* buffer, size_t room) { return ReadSome(file, buffer, room); });
}

FileBytes ReadToTheEnd(HANDLE file) {
    return ReadToTheEndBy(
        [file](char* buffer, size_t room) { return ReadSome(file, buffer, room); });
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD offered = static_cast<DWORD>(std::min<size_t>(bytes.size(), kPiece));
        if (!WriteFile(file, bytes.data(), offered, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace wksbind::platform
