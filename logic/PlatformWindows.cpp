// Windows: the system's ANSI code page (GetACP) and its conversions, and the
// files through CreateFileW.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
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

// A handle, closed when it goes unless closed before.
class OpenHandle {
  public:
    explicit OpenHandle(HANDLE handle) : handle_(handle) {}
    ~OpenHandle() { Close(); }
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    // Hands the handle on: it is no longer closed here.
    HANDLE Release() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    bool Close() {
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

// Reads up to `size` bytes from where `file` stands; fewer when a read stops early.
FileBytes ReadUpTo(HANDLE file, size_t size) {
    FileBytes bytes(size);
    size_t delivered = 0;
    while (delivered < bytes.size()) {
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - delivered, kPiece));
        if (!ReadFile(file, bytes.data() + delivered, wanted, &got, nullptr) || got == 0) break;
        delivered += got;
    }
    bytes.Shorten(delivered);
    return bytes;
}

// Reads from `file` to its end, however far that is: a pipe, a device or
// another stream, whose size says nothing about what it delivers. The end of
// a pipe is its writer closing it (ERROR_BROKEN_PIPE).
FileBytes ReadToTheEnd(HANDLE file) {
    FileBytes bytes(size_t{64} << 10);
    size_t delivered = 0;
    for (;;) {
        if (delivered == bytes.size()) {
            FileBytes larger(2 * bytes.size());
            memcpy(larger.data(), bytes.data(), delivered);
            bytes = std::move(larger);
        }
        DWORD got = 0;
        const DWORD wanted = static_cast<DWORD>(std::min<size_t>(bytes.size() - delivered, kPiece));
        if (!ReadFile(file, bytes.data() + delivered, wanted, &got, nullptr) || got == 0) break;
        delivered += got;
    }
    bytes.Shorten(delivered);
    return bytes;
}

std::u16string FolderOf(const std::u16string& path) {
    const size_t cut = path.find_last_of(u"\\/:");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// A name for a file of this process in `folder`, new at each call.
std::u16string TempName(const std::u16string& folder) {
    static unsigned serial = 0;
    wchar_t name[40];
    wsprintfW(name, L"~wksbind%lx-%x.tmp", GetCurrentProcessId(), ++serial);
    return folder + reinterpret_cast<const char16_t*>(name);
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

bool WriteAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD offered = static_cast<DWORD>(std::min<size_t>(bytes.size(), kPiece));
        if (!WriteFile(file, bytes.data(), offered, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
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

}  // namespace

// The three ways of a save. A target that is not a file on a disk (NUL, CON,
// a pipe, a port) is written as a redirection in the command prompt writes
// it: directly, never replaced. A file is replaced by a new file made beside
// it; where the folder refuses new files or the system cannot replace the
// file, or where the file has other hard links, it is written in place.
struct FileReplacement::Target {
    enum class Way { Stream, NewFile, InPlace };

    Target(const std::u16string& path, Way way, HANDLE handle, std::u16string target = {},
           std::u16string temp = {}, DWORD attributes = 0, bool replaces = false)
        : path(path),
          way(way),
          file(handle),
          target(std::move(target)),
          temp(std::move(temp)),
          attributes(attributes),
          replaces(replaces) {}

    ~Target() {
        if (way == Way::NewFile && !committed) {
            file.Close();
            DeleteFileW(Wide(temp));
            ForgetPendingFile();
        }
    }

    void Write(std::string_view bytes) {
        if (way == Way::InPlace) return kept.append(bytes.data(), bytes.size()), void();
        if (!WriteAll(file.get(), bytes)) throw EWriteError();
    }

    void Commit() {
        switch (way) {
            case Way::Stream:
                if (!file.Close()) throw EWriteError();
                break;
            case Way::InPlace:
                OverwriteInPlace(path, target, kept);
                break;
            case Way::NewFile:
                CommitNewFile();
                ForgetPendingFile();
                break;
        }
        committed = true;
    }

    // A new file beside `target`; the way in place when the folder refuses
    // new files and there is a file to write in place.
    static std::unique_ptr<Target> Beside(const std::u16string& path, const std::u16string& target,
                                          DWORD attributes, bool replaces) {
        std::u16string temp;
        DWORD error = 0;
        const HANDLE file = CreateTempFile(target, temp, error);
        if (file != INVALID_HANDLE_VALUE) {
            WatchPendingFile(temp);
            return std::make_unique<Target>(path, Way::NewFile, file, target, temp, attributes,
                                            replaces);
        }
        if (error != ERROR_ACCESS_DENIED) RaiseCreateFailure(path, error);
        if (!replaces) RaiseCreateFailure(path, ERROR_ACCESS_DENIED);
        return std::make_unique<Target>(path, Way::InPlace, INVALID_HANDLE_VALUE, target);
    }

    void CommitNewFile() {
        const bool written = FlushFileBuffers(file.get()) != 0;
        if (!file.Close() || !written) throw EWriteError();
        if (!replaces) return MoveIntoPlace(path, target, temp);
        if (ReplaceKeepingIdentity(path, target, temp, attributes)) return;
        // The system cannot replace the file: its bytes are written in place,
        // read back from the new file.
        OpenHandle made(CreateFileW(Wide(temp), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size{};
        if (!made.IsOpen() || !GetFileSizeEx(made.get(), &size)) throw EWriteError();
        if (static_cast<unsigned long long>(size.QuadPart) > PTRDIFF_MAX) throw std::bad_alloc();
        const FileBytes bytes = ReadUpTo(made.get(), static_cast<size_t>(size.QuadPart));
        if (bytes.size() != static_cast<size_t>(size.QuadPart)) throw EWriteError();
        made.Close();
        DeleteFileW(Wide(temp));
        OverwriteInPlace(path, target, bytes);
    }

    const std::u16string path;
    const Way way;
    OpenHandle file;              // the stream, or the new file
    const std::u16string target;  // the file replaced
    const std::u16string temp;    // the new file's name until it takes the target's place
    const DWORD attributes;       // the replaced file's
    const bool replaces;          // a file is there to be replaced
    std::string kept;             // the bytes to write in place
    bool committed = false;
};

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

namespace {

// Whether every byte from 01 to 7F is that ASCII character in `codePage`.
bool DecodesAsciiAsIs(unsigned codePage) {
    char bytes[0x7F];
    wchar_t text[0x7F];
    for (int b = 1; b <= 0x7F; ++b) bytes[b - 1] = static_cast<char>(b);
    if (MultiByteToWideChar(codePage, 0, bytes, 0x7F, text, 0x7F) != 0x7F) return false;
    for (int b = 1; b <= 0x7F; ++b) {
        if (text[b - 1] != b) return false;
    }
    return true;
}

// Whether no byte from 80 to FF is an ASCII character in the single-byte
// `codePage` (20127 drops the high bit).
bool DecodesHighBytesBeyondAscii(unsigned codePage) {
    char bytes[0x80];
    wchar_t text[0x80];
    for (int b = 0; b < 0x80; ++b) bytes[b] = static_cast<char>(0x80 + b);
    if (MultiByteToWideChar(codePage, 0, bytes, 0x80, text, 0x80) != 0x80) return false;
    return std::all_of(text, text + 0x80, [](wchar_t c) { return c >= 0x80; });
}

// Whether 936 converts as the reader's byte path for it takes it to: ASCII
// as it is, the lead bytes 81 to FE and no others, and a lead byte that takes
// a CR or an LF behind it into one character but leaves a NUL alone.
bool PairsAsTheReaderTakesIt() {
    constexpr unsigned kChinese = 936;
    if (!DecodesAsciiAsIs(kChinese) || IsDBCSLeadByteEx(kChinese, 0x80) ||
        IsDBCSLeadByteEx(kChinese, 0xFF)) {
        return false;
    }
    // Each lead byte in front of a CR, an LF and a NUL: three characters,
    // and the NUL.
    constexpr int kLeads = 0xFE - 0x81 + 1, kBytesPerLead = 6, kUnitsPerLead = 4;
    char bytes[kLeads * kBytesPerLead];
    for (int i = 0; i < kLeads; ++i) {
        const char lead = static_cast<char>(0x81 + i);
        if (!IsDBCSLeadByteEx(kChinese, static_cast<BYTE>(lead))) return false;
        const char pairs[kBytesPerLead] = {lead, '\r', lead, '\n', lead, '\0'};
        std::copy(pairs, pairs + kBytesPerLead, bytes + i * kBytesPerLead);
    }
    wchar_t text[kLeads * kUnitsPerLead];
    if (MultiByteToWideChar(kChinese, 0, bytes, sizeof bytes, text, kLeads * kUnitsPerLead) !=
        kLeads * kUnitsPerLead) {
        return false;
    }
    for (int i = 0; i < kLeads; ++i) {
        if (text[i * kUnitsPerLead + 3] != L'\0') return false;
    }
    return true;
}

}  // namespace

bool AnsiCodePageKeepsAscii() {
    const unsigned codePage = AnsiCodePage();
    if (codePage == kUtf8) return true;
    if (KeepsShiftState(codePage) || !DecodesAsciiAsIs(codePage)) return false;
    // Only single-byte code pages: in a multi-byte one a lead byte may take
    // the CR or LF behind it as its second byte.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b))) return false;
    }
    return DecodesHighBytesBeyondAscii(codePage);
}

bool AnsiCodePagePairsLeadBytes() {
    // Asked of the system once: the lines of 936 are found in the bytes only
    // where its conversion is the one the reader expects.
    static const bool pairs = PairsAsTheReaderTakesIt();
    return AnsiCodePage() == 936 && pairs;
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
    const OpenHandle file(CreateFileW(Wide(SystemPath(path)), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsOpen()) RaiseOpenFailure(path, GetLastError());
    // A pipe or a device: every byte its writer sends, up to the end.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) return ReadToTheEnd(file.get());
    LARGE_INTEGER size{};
    GetFileSizeEx(file.get(), &size);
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
    regular_ = regularFile_ = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size);
    if (regular_) left_ = static_cast<unsigned long long>(size.QuadPart);
}

InputFile::InputFile(StandardInput) : owned_(false) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        throw EFOpenError(u"-", SystemErrorText(ERROR_INVALID_HANDLE));
    }
    handle_ = reinterpret_cast<std::intptr_t>(input);
    regularFile_ = GetFileType(input) == FILE_TYPE_DISK;
}

InputFile::~InputFile() {
    if (owned_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::string_view InputFile::Next(size_t most) {
    return Read(most);
}

std::string_view InputFile::Read(size_t most) {
    if (regular_) most = static_cast<size_t>(std::min<unsigned long long>(most, left_));
    most = std::min(most, kPiece);
    if (ended_ || most == 0) return {};
    char* const buffer = Buffer(most);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer, static_cast<DWORD>(most), &got,
                  nullptr) ||
        got == 0) {
        ended_ = true;
        left_ = 0;
        return {};
    }
    if (regular_) left_ -= got;
    return {buffer, got};
}

FileReplacement::FileReplacement(const std::u16string& path) {
    using Way = Target::Way;
    if (HasNul(path)) RaiseCreateFailure(path, ERROR_INVALID_NAME);
    const std::u16string target = SystemPath(path);
    // Opening for writing creates and cuts nothing; it tells what the target
    // is, and refuses a folder and a file that another program holds open.
    OpenHandle existing(CreateFileW(Wide(target), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing.IsOpen()) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) RaiseCreateFailure(path, error);
        target_ = Target::Beside(path, target, 0, false);
        return;
    }
    if (GetFileType(existing.get()) != FILE_TYPE_DISK) {
        target_ = std::make_unique<Target>(path, Way::Stream, existing.Release());
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool linked =
        GetFileInformationByHandle(existing.get(), &info) && info.nNumberOfLinks > 1;
    existing.Close();
    DWORD attributes = GetFileAttributesW(Wide(target));
    if (attributes == INVALID_FILE_ATTRIBUTES) attributes = 0;
    // Checked by hand: a replace by rename would not be stopped by it.
    if (attributes & FILE_ATTRIBUTE_READONLY) RaiseCreateFailure(path, ERROR_ACCESS_DENIED);
    // A file with other hard links is written in place: every name of it
    // shows the new bytes, as after any other write to it.
    if (linked) {
        target_ = std::make_unique<Target>(path, Way::InPlace, INVALID_HANDLE_VALUE, target);
        return;
    }
    target_ = Target::Beside(path, target, attributes, true);
}

FileReplacement::~FileReplacement() = default;

void FileReplacement::Write(std::string_view bytes) {
    target_->Write(bytes);
}

void FileReplacement::Commit() {
    target_->Commit();
}

}  // namespace wksbind::platform
