// Windows: the system calls of a save (FileReplacementHost.h). The new file
// takes the replaced file's place through ReplaceFileW, which hands down its
// attributes, security and creation time; Ctrl-C or a closed console
// mid-save removes the new file.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "logic/Failure.h"
#include "logic/platform/FileReplacementHost.h"
#include "logic/platform/FilesWindows.h"

namespace wksbind::platform {
namespace {

std::u16string FolderOf(const std::u16string& path) {
    const size_t cut = path.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// `value` in lower-case hexadecimal digits, without leading zeros.
std::u16string Hex(uint32_t value) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), u"0123456789abcdef"[value & 15]);
        value >>= 4;
    } while (value != 0);
    return digits;
}

// A name for a file of this process in `folder`, new at each call.
std::u16string TempName(const std::u16string& folder) {
    static uint32_t serial = 0;
    return folder + u"~wksbind" + Hex(GetCurrentProcessId()) + u"-" + Hex(++serial) + u".tmp";
}

// Creates a new file beside the target, shared with nobody but a deletion;
// on failure the handle is not open and `error` says why.
HANDLE CreateTempFile(const std::u16string& target, std::u16string& temp, DWORD& error) {
    error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        temp = TempName(FolderOf(target));
        const HANDLE file = CreateFileW(Wide(temp), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        error = GetLastError() == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : GetLastError();
    }
    return INVALID_HANDLE_VALUE;
}

// The new file of the save under way, removed when Ctrl-C, Ctrl-Break or
// closing the console ends the program before the save is done. The handler
// runs on a thread of its own; the file, shared for deletion, goes once the
// ending program has closed it.
wchar_t pendingFile[32768];
volatile LONG filePending = 0;

BOOL WINAPI RemovePendingFile(DWORD) {
    if (filePending) DeleteFileW(pendingFile);
    return FALSE;  // the program ends as it would have
}

void WatchPendingFile(const std::u16string& name) {
    static const bool handled = SetConsoleCtrlHandler(RemovePendingFile, TRUE) != 0;
    static_cast<void>(handled);
    InterlockedExchange(&filePending, 0);
    if (name.size() >= sizeof pendingFile / sizeof pendingFile[0]) return;
    std::copy(name.begin(), name.end(), pendingFile);
    pendingFile[name.size()] = L'\0';
    InterlockedExchange(&filePending, 1);
}

void ForgetPendingFile() {
    InterlockedExchange(&filePending, 0);
}

bool WriteFromTheStart(HANDLE file, std::string_view bytes) {
    const LARGE_INTEGER start{};
    return SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && WriteAll(file, bytes) &&
           SetEndOfFile(file) && FlushFileBuffers(file);
}

// Writes `bytes` over the file itself, which so keeps all it is: attributes,
// security, creation time, and every hard link to it. Its previous bytes are
// read first and written back when the save fails.
void OverwriteInPlace(const std::u16string& path, const std::u16string& target,
                      std::string_view bytes) {
    OpenHandle file(CreateFileW(Wide(target), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsOpen() || !GetFileSizeEx(file.get(), &size)) {
        RaiseCreateFailure(path, GetLastError());
    }
    if (static_cast<unsigned long long>(size.QuadPart) > PTRDIFF_MAX) throw std::bad_alloc();
    const FileBytes previous = ReadUpTo(file.get(), static_cast<size_t>(size.QuadPart));
    if (previous.size() != static_cast<size_t>(size.QuadPart)) {
        RaiseCreateFailure(path, ERROR_READ_FAULT);
    }
    if (!WriteFromTheStart(file.get(), bytes)) {
        WriteFromTheStart(file.get(), previous);
        throw EWriteError();
    }
    if (!file.Close()) throw EWriteError();
}

// What a new file takes over from the one it replaces: the read-only
// attribute refuses the save, and the archive attribute marks the change.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Puts the new file in the place of the existing one, which hands down its
// attributes, security and creation time. The previous file is kept under a
// backup name until the replace has succeeded, so a failure can always put
// it back. Returns false when the system cannot replace it (no right to
// delete it, a file system without the operation); the new file stays then.
bool ReplaceKeepingIdentity(const std::u16string& path, const std::u16string& target,
                            const std::u16string& temp, DWORD attributes) {
    // Given by hand as well: not every system's replace hands them down.
    SetFileAttributesW(Wide(temp), (attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE);
    const std::u16string backup = TempName(FolderOf(target));
    if (ReplaceFileW(Wide(target), Wide(temp), Wide(backup), 0, nullptr, nullptr)) {
        DeleteFileW(Wide(backup));
        return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        MoveFileExW(Wide(backup), Wide(target), MOVEFILE_REPLACE_EXISTING);
    }
    if (error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ||
        error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        RaiseCreateFailure(path, error);
    }
    return false;
}

void MoveIntoPlace(const std::u16string& path, const std::u16string& target,
                   const std::u16string& temp) {
    if (!MoveFileExW(Wide(temp), Wide(target),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RaiseCreateFailure(path, GetLastError());
    }
}

// The bytes of the file `name`, read back whole; EWriteError when they cannot be.
FileBytes BytesOf(const std::u16string& name) {
    OpenHandle made(CreateFileW(Wide(name), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!made.IsOpen() || !GetFileSizeEx(made.get(), &size)) throw EWriteError();
    if (static_cast<unsigned long long>(size.QuadPart) > PTRDIFF_MAX) throw std::bad_alloc();
    FileBytes bytes = ReadUpTo(made.get(), static_cast<size_t>(size.QuadPart));
    if (bytes.size() != static_cast<size_t>(size.QuadPart)) throw EWriteError();
    return bytes;
}

}  // namespace

// A target that is not a file on a disk is NUL, CON, a pipe, a port. A file
// is replaced by a new file made beside it; where the folder refuses new
// files, it is written in place, and so it is where the system cannot replace
// the file.
struct ReplacementHost::Files {
    Files(const std::u16string& path, std::u16string target)
        : path(path), target(std::move(target)) {}

    const std::u16string path;
    const std::u16string target;            // the file replaced
    OpenHandle file{INVALID_HANDLE_VALUE};  // the stream, or the new file
    std::u16string temp;                    // the new file's name until it takes the target's place
    DWORD attributes = 0;                   // the replaced file's
    bool replaces = false;                  // a file is there to be replaced
};

ReplacementHost::ReplacementHost(const std::u16string& path) {
    if (HasNul(path)) RaiseCreateFailure(path, ERROR_INVALID_NAME);
    files_ = std::make_unique<Files>(path, SystemPath(path));
}

ReplacementHost::~ReplacementHost() = default;

Found ReplacementHost::Look() {
    Files& files = *files_;
    // Opening for writing creates and cuts nothing; it tells what the target
    // is, and refuses a folder and a file that another program holds open.
    OpenHandle existing(CreateFileW(Wide(files.target), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.IsOpen()) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) RaiseCreateFailure(files.path, error);
        return Found::Nothing;
    }
    if (GetFileType(existing.get()) != FILE_TYPE_DISK) {
        files.file.Take(existing.Release());
        return Found::Stream;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool linked =
        GetFileInformationByHandle(existing.get(), &info) && info.nNumberOfLinks > 1;
    existing.Close();
    DWORD attributes = GetFileAttributesW(Wide(files.target));
    if (attributes == INVALID_FILE_ATTRIBUTES) attributes = 0;
    // Checked by hand: a replace by rename would not be stopped by it.
    if (attributes & FILE_ATTRIBUTE_READONLY) RaiseCreateFailure(files.path, ERROR_ACCESS_DENIED);
    files.attributes = attributes;
    files.replaces = true;
    return linked ? Found::LinkedFile : Found::File;
}

bool ReplacementHost::MakeNewFile(bool orInPlace) {
    Files& files = *files_;
    DWORD error = 0;
    const HANDLE file = CreateTempFile(files.target, files.temp, error);
    if (file == INVALID_HANDLE_VALUE) {
        if (orInPlace && error == ERROR_ACCESS_DENIED) return false;
        RaiseCreateFailure(files.path, error);
    }
    WatchPendingFile(files.temp);
    files.file.Take(file);
    return true;
}

bool ReplacementHost::Write(std::string_view bytes) {
    return WriteAll(files_->file.get(), bytes);
}

bool ReplacementHost::Close(bool throughToDisk) {
    const bool written = !throughToDisk || FlushFileBuffers(files_->file.get()) != 0;
    return files_->file.Close() && written;
}

void ReplacementHost::PutNewFileInPlace() {
    const Files& files = *files_;
    if (!files.replaces) {
        MoveIntoPlace(files.path, files.target, files.temp);
    } else if (!ReplaceKeepingIdentity(files.path, files.target, files.temp, files.attributes)) {
        // The system cannot replace the file: its bytes are written in
        // place, read back from the new file.
        const FileBytes bytes = BytesOf(files.temp);
        DeleteFileW(Wide(files.temp));
        WriteInPlace(bytes);
    }
    ForgetPendingFile();
}

void ReplacementHost::DropNewFile() {
    files_->file.Close();
    DeleteFileW(Wide(files_->temp));
    ForgetPendingFile();
}

void ReplacementHost::WriteInPlace(std::string_view bytes) {
    OverwriteInPlace(files_->path, files_->target, bytes);
}

}  // namespace wksbind::platform
