// Windows: the system's ANSI code page (GetACP) and its conversions, and the
// files through CreateFileW.
#include <windows.h>

#include <algorithm>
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
    return true;
}

}  // namespace

unsigned AnsiCodePage() {
    if (overrideCodePage != 0) return overrideCodePage;
    static const unsigned system = GetACP();
    return system;
}

void OverrideAnsiCodePage(unsigned codePage) { overrideCodePage = codePage; }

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

bool AnsiCodePageKeepsAscii() {
    const unsigned codePage = AnsiCodePage();
    if (codePage == kUtf8) return true;
    // Code pages that keep a shift state (ISO-2022, HZ, UTF-7, ISCII) may
    // give ASCII bytes other meanings.
    if ((codePage >= 50220 && codePage <= 50229) || codePage == 52936 || codePage == 65000 ||
        (codePage >= 57002 && codePage <= 57011)) {
        return false;
    }
    // In the others only lead bytes, all above 0x7F, begin a character of
    // more than one byte, and no trail byte lies below 0x30.
    char bytes[0x7F];
    wchar_t text[0x7F];
    for (int b = 1; b <= 0x7F; ++b) bytes[b - 1] = static_cast<char>(b);
    if (MultiByteToWideChar(codePage, 0, bytes, 0x7F, text, 0x7F) != 0x7F) return false;
    for (int b = 1; b <= 0x7F; ++b) {
        if (text[b - 1] != b || IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b))) return false;
    }
    return true;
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

InputFile::InputFile(const std::u16string& path) {
    if (HasNul(path)) RaiseOpenFailure(path, ERROR_INVALID_NAME);
    const HANDLE file = CreateFileW(Wide(SystemPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseOpenFailure(path, GetLastError());
    handle_ = reinterpret_cast<std::intptr_t>(file);
    LARGE_INTEGER size{};
    regular_ = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size);
    if (regular_) left_ = static_cast<unsigned long long>(size.QuadPart);
}

InputFile::~InputFile() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

size_t InputFile::Read(char* buffer, size_t room) {
    if (regular_) room = static_cast<size_t>(std::min<unsigned long long>(room, left_));
    room = std::min(room, kPiece);
    if (ended_ || room == 0) return 0;
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(room), &got,
                  nullptr) ||
        got == 0) {
        ended_ = true;
        left_ = 0;
        return 0;
    }
    if (regular_) left_ -= got;
    return got;
}

FileBytes ReadFileBytes(const std::u16string& path) {
    InputFile file(path);
    if (file.IsRegular()) {
        if (file.RemainingSize() > PTRDIFF_MAX) throw std::bad_alloc();
        FileBytes bytes(static_cast<size_t>(file.RemainingSize()));
        size_t delivered = 0;
        while (const size_t got = file.Read(bytes.data() + delivered, bytes.size() - delivered)) {
            delivered += got;
        }
        bytes.Shorten(delivered);
        return bytes;
    }
    std::string gathered;
    char piece[65536];
    while (const size_t got = file.Read(piece, sizeof piece)) gathered.append(piece, got);
    FileBytes bytes(gathered.size());
    std::copy(gathered.begin(), gathered.end(), bytes.data());
    return bytes;
}

struct ReplacementFile::Files {
    std::u16string path;
    std::u16string target;
    std::u16string temp;
    HANDLE file = INVALID_HANDLE_VALUE;

    // Closes and removes the new file, if it is still there.
    void Discard() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
        if (!temp.empty()) DeleteFileW(Wide(temp));
        temp.clear();
    }
};

ReplacementFile::ReplacementFile(const std::u16string& path) : files_(std::make_unique<Files>()) {
    if (HasNul(path)) RaiseCreateFailure(path, ERROR_INVALID_NAME);
    files_->path = path;
    files_->target = SystemPath(path);
    CheckTargetWritable(path, files_->target);
    files_->file = CreateTempFile(path, files_->target, files_->temp);
}

ReplacementFile::~ReplacementFile() {
    files_->Discard();
}

void ReplacementFile::Write(std::string_view bytes) {
    if (files_->file == INVALID_HANDLE_VALUE || !WriteAll(files_->file, bytes)) {
        files_->Discard();
        throw EWriteError();
    }
}

void ReplacementFile::Commit() {
    Files& files = *files_;
    const bool written = files.file != INVALID_HANDLE_VALUE && FlushFileBuffers(files.file);
    if (files.file != INVALID_HANDLE_VALUE) CloseHandle(files.file);
    files.file = INVALID_HANDLE_VALUE;
    if (!written) {
        files.Discard();
        throw EWriteError();
    }
    if (!MoveFileExW(Wide(files.temp), Wide(files.target),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        files.Discard();
        RaiseCreateFailure(files.path, error);
    }
    files.temp.clear();
}

void ReplaceFileContent(const std::u16string& path, std::string_view bytes) {
    ReplacementFile file(path);
    file.Write(bytes);
    file.Commit();
}

}  // namespace wksbind::platform
