// Windows: the system's ANSI code page (GetACP) and its conversions, and the
// files through CreateFileW.
#include <windows.h>

#include <climits>
#include <cstdint>
#include <new>

#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::platform {
namespace {

constexpr unsigned kUtf8 = 65001;
// Conversions go in pieces that fit the int lengths of the Win32 calls.
constexpr size_t kPiece = size_t{1} << 28;

unsigned overrideCodePage = 0;

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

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

bool HasNul(const std::u16string& path) { return path.find(u'\0') != std::u16string::npos; }

[[noreturn]] void RaiseOpenFailure(const std::u16string& path, DWORD error) {
    throw EFOpenError(FullPath(path), SystemErrorText(error));
}

[[noreturn]] void RaiseCreateFailure(const std::u16string& path, DWORD error) {
    throw EFCreateError(FullPath(path), SystemErrorText(error));
}

// The end of the next piece of ANSI bytes: behind a line feed where there is
// one, which no code page uses inside a multi-byte character.
size_t PieceEnd(std::string_view bytes) {
    if (bytes.size() <= kPiece) return bytes.size();
    const size_t feed = bytes.rfind('\n', kPiece - 1);
    return feed == std::string_view::npos ? kPiece : feed + 1;
}

// The end of the next piece of UTF-16 text, never inside a surrogate pair.
size_t PieceEnd(std::u16string_view text) {
    if (text.size() <= kPiece) return text.size();
    return text[kPiece - 1] >= 0xD800 && text[kPiece - 1] <= 0xDBFF ? kPiece - 1 : kPiece;
}

// Refuses a target that exists but cannot be written: a folder, a read-only
// file, a file that another program holds open.
void CheckTargetWritable(const std::u16string& path, const std::u16string& target) {
    const DWORD attributes = GetFileAttributesW(Wide(target));
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Checked by hand: a replace by rename would not be stopped by it.
    if (attributes & FILE_ATTRIBUTE_READONLY) RaiseCreateFailure(path, ERROR_ACCESS_DENIED);
    const HANDLE probe = CreateFileW(Wide(target), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) RaiseCreateFailure(path, GetLastError());
    CloseHandle(probe);
}

std::u16string FolderOf(const std::u16string& path) {
    const size_t cut = path.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// Creates a new, unshared file beside the target.
HANDLE CreateTempFile(const std::u16string& path, const std::u16string& target,
                      std::u16string& temp) {
    static unsigned serial = 0;
    const std::u16string folder = FolderOf(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        wchar_t name[40];
        wsprintfW(name, L"~wksbind%lx-%x.tmp", GetCurrentProcessId(), ++serial);
        temp = folder + reinterpret_cast<const char16_t*>(name);
        const HANDLE file = CreateFileW(Wide(temp), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) RaiseCreateFailure(path, error);
    }
    RaiseCreateFailure(path, ERROR_FILE_EXISTS);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD offered = static_cast<DWORD>(std::min<size_t>(bytes.size(), kPiece));
        if (!WriteFile(file, bytes.data(), offered, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return FlushFileBuffers(file) != 0;
}

}  // namespace

unsigned AnsiCodePage() {
    if (overrideCodePage != 0) return overrideCodePage;
    static const unsigned system = GetACP();
    return system;
}

void OverrideAnsiCodePage(unsigned codePage) { overrideCodePage = codePage; }

bool IsSupportedCodePage(unsigned codePage) { return IsValidCodePage(codePage) != 0; }

std::u16string DecodeAnsi(std::string_view bytes) {
    const unsigned codePage = AnsiCodePage();
    if (codePage == kUtf8) return Utf8ToUtf16(bytes);
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t end = PieceEnd(bytes);
        const int length = static_cast<int>(end);
        const size_t at = text.size();
        text.resize(at + end);  // never more characters than bytes
        const int made = MultiByteToWideChar(codePage, 0, bytes.data(), length,
                                             reinterpret_cast<wchar_t*>(&text[at]), length);
        text.resize(at + static_cast<size_t>(made));
        bytes.remove_prefix(end);
    }
    return text;
}

std::string EncodeAnsi(std::u16string_view text) {
    const unsigned codePage = AnsiCodePage();
    if (codePage == kUtf8) return Utf16ToUtf8(text);
    std::string bytes;
    while (!text.empty()) {
        const size_t end = PieceEnd(text);
        const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
        const int length = static_cast<int>(end);
        const int size = WideCharToMultiByte(codePage, 0, wide, length, nullptr, 0, nullptr, nullptr);
        const size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(size));
        WideCharToMultiByte(codePage, 0, wide, length, &bytes[at], size, nullptr, nullptr);
        text.remove_prefix(end);
    }
    return bytes;
}

FileBytes ReadFileBytes(const std::u16string& path) {
    if (HasNul(path)) RaiseOpenFailure(path, ERROR_INVALID_NAME);
    const HANDLE file = CreateFileW(Wide(SystemPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseOpenFailure(path, GetLastError());
    FileBytes bytes;
    try {
        LARGE_INTEGER size{};
        GetFileSizeEx(file, &size);
        if (static_cast<unsigned long long>(size.QuadPart) > PTRDIFF_MAX) throw std::bad_alloc();
        bytes = FileBytes(static_cast<size_t>(size.QuadPart));
    } catch (...) {
        CloseHandle(file);
        throw;
    }
    size_t delivered = 0;
    while (delivered < bytes.size()) {
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - delivered, kPiece));
        if (!ReadFile(file, bytes.data() + delivered, wanted, &got, nullptr) || got == 0) break;
        delivered += got;
    }
    CloseHandle(file);
    bytes.Shorten(delivered);
    return bytes;
}

void ReplaceFileContent(const std::u16string& path, std::string_view bytes) {
    if (HasNul(path)) RaiseCreateFailure(path, ERROR_INVALID_NAME);
    const std::u16string target = SystemPath(path);
    CheckTargetWritable(path, target);
    std::u16string temp;
    const HANDLE file = CreateTempFile(path, target, temp);
    const bool written = WriteAll(file, bytes);
    CloseHandle(file);
    if (!written) {
        DeleteFileW(Wide(temp));
        throw EWriteError();
    }
    if (!MoveFileExW(Wide(temp), Wide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(Wide(temp));
        RaiseCreateFailure(path, error);
    }
}

}  // namespace wksbind::platform
