// POSIX hosts (the Linux build for tests, benchmarks and the command-line
// tool). The locale's character set (LC_ALL, LC_CTYPE or LANG) stands for
// the ANSI code page and iconv converts it; UTF-8 counts as code page 65001.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::platform {
namespace {

constexpr unsigned kUtf8 = 65001;
constexpr unsigned kWestern = 1252;  // when the locale names no character set
constexpr char16_t kReplacement = u'\uFFFD';

unsigned overrideCodePage = 0;

std::string Normalized(std::string name) {
    std::string out;
    for (char c : name) {
        if (c != '-' && c != '_') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

unsigned CodePageOfCharset(const std::string& charset) {
    static const std::map<std::string, unsigned> known = {
        {"UTF8", kUtf8},     {"GBK", 936},         {"GB2312", 936},
        {"EUCCN", 936},      {"GB18030", 54936},   {"BIG5", 950},
        {"SJIS", 932},       {"SHIFTJIS", 932},    {"EUCKR", 949},
        {"ISO88591", 28591}, {"LATIN1", 28591},    {"KOI8R", 20866},
    };
    const std::string name = Normalized(charset);
    if (auto it = known.find(name); it != known.end()) return it->second;
    if (name.size() > 2 && name.compare(0, 2, "CP") == 0 &&
        std::all_of(name.begin() + 2, name.end(), ::isdigit)) {
        return static_cast<unsigned>(std::stoul(name.substr(2)));
    }
    return kWestern;
}

std::string CharsetOfCodePage(unsigned codePage) {
    switch (codePage) {
        case kUtf8: return "UTF-8";
        case 936: return "GBK";
        case 54936: return "GB18030";
        case 950: return "BIG5";
        case 20866: return "KOI8-R";
        case 28591: return "ISO-8859-1";
        default: return "CP" + std::to_string(codePage);
    }
}

unsigned SystemCodePage() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        std::string locale = value;
        const size_t dot = locale.find('.');
        if (dot == std::string::npos) return kWestern;
        return CodePageOfCharset(locale.substr(dot + 1, locale.find('@') - dot - 1));
    }
    return kWestern;
}

struct IconvHandle {
    iconv_t cd;
    IconvHandle(const std::string& to, const std::string& from) : cd(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (valid()) iconv_close(cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// A code page other than UTF-8. Single-byte code pages decode through a
// table of 256 characters, the others through iconv.
class Codec {
public:
    explicit Codec(unsigned codePage) : charset_(CharsetOfCodePage(codePage)) {
        if (!IconvHandle("UTF-16LE", charset_).valid()) charset_ = "CP1252";
        BuildTable();
        asciiAsIs_ = singleByte_ ? TableKeepsAscii() : IsAsciiMultiByte(charset_);
    }

    std::u16string Decode(std::string_view bytes) const {
        if (singleByte_) {
            // Decoded piece by piece into a small buffer and appended: a
            // text made at its full length first would be filled twice.
            std::u16string text;
            text.reserve(bytes.size());
            const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
            char16_t piece[kPiece];
            for (size_t at = 0; at < bytes.size(); at += kPiece) {
                const size_t size = std::min(kPiece, bytes.size() - at);
                for (size_t i = 0; i < size;) {
                    if (asciiAsIs_) i += WidenAscii(s + at + i, size - i, piece + i);
                    if (i < size) piece[i] = table_[s[at + i]], ++i;
                }
                text.append(piece, size);
            }
            return text;
        }
        return asciiAsIs_ ? DecodeAsciiAndRest(bytes) : DecodeWithIconv(bytes);
    }

    // Runs of ASCII characters are copied; everything else goes through
    // iconv, in pieces that end between two characters.
    std::string Encode(std::u16string_view text) const {
        IconvHandle cd(charset_, "UTF-16LE");
        std::string out;
        out.reserve(text.size());
        while (!text.empty()) {
            size_t piece = text.size();
            if (asciiAsIs_) {
                text.remove_prefix(AppendLeadingAscii(out, text));
                piece = 0;
                while (piece < text.size() && text[piece] >= 0x80) ++piece;
            }
            EncodeWithIconv(cd, text.substr(0, piece), out);
            text.remove_prefix(piece);
        }
        return out;
    }

private:
    static bool IsSurrogatePair(const char* at, size_t left) {
        if (left < 4) return false;
        char16_t first, second;
        memcpy(&first, at, 2);
        memcpy(&second, at + 2, 2);
        return first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF;
    }

    void BuildTable() {
        IconvHandle cd("UTF-16LE", charset_);
        singleByte_ = true;
        for (int b = 0; b < 256 && singleByte_; ++b) {
            iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
            char byte = static_cast<char>(b);
            char16_t unit[2];
            char* in = &byte;
            char* out = reinterpret_cast<char*>(unit);
            size_t inLeft = 1, outLeft = sizeof unit;
            if (iconv(cd.cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && outLeft == 2) {
                table_[b] = unit[0];
            } else if (errno == EILSEQ) {
                table_[b] = kReplacement;
            } else {
                singleByte_ = false;  // a lead byte: the code page has multi-byte characters
            }
        }
    }

    // ASCII stands for itself in the single-byte table.
    bool TableKeepsAscii() const {
        for (int b = 0; b < 0x80; ++b) {
            if (table_[b] != b) return false;
        }
        return true;
    }

    // Multi-byte code pages in which every byte below 0x80 that begins a
    // character is that ASCII character, with no shift states, and in which
    // CR and LF never continue a character.
    static bool IsAsciiMultiByte(const std::string& charset) {
        for (const char* known : {"GBK", "GB18030", "BIG5", "CP932", "CP936", "CP949", "CP950"}) {
            if (charset == known) return true;
        }
        return false;
    }

    static void EncodeWithIconv(const IconvHandle& cd, std::u16string_view text, std::string& out) {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
        size_t inLeft = text.size() * 2;
        char buffer[4096];
        while (inLeft > 0) {
            char* dst = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(cd.cd, &in, &inLeft, &dst, &outLeft);
            const int error = errno;
            out.append(buffer, sizeof buffer - outLeft);
            if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
            // A character the code page lacks: its default character.
            out += '?';
            const size_t skip = IsSurrogatePair(in, inLeft) ? 4 : 2;
            in += std::min(skip, inLeft);
            inLeft -= std::min(skip, inLeft);
        }
    }

    // ASCII runs are copied; from the first other byte up to the end of its
    // line (a line feed never continues a character) iconv decodes.
    std::u16string DecodeAsciiAndRest(std::string_view bytes) const {
        IconvHandle cd("UTF-16LE", charset_);
        std::u16string text;
        text.reserve(bytes.size());
        const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
        char16_t piece[kPiece];
        std::u16string line;
        size_t i = 0;
        while (i < bytes.size()) {
            const size_t ascii = WidenAscii(s + i, std::min(kPiece, bytes.size() - i), piece);
            text.append(piece, ascii);
            i += ascii;
            if (i == bytes.size() || s[i] < 0x80) continue;
            const size_t feed = bytes.find('\n', i);
            const size_t end = feed == std::string_view::npos ? bytes.size() : feed + 1;
            line.resize(end - i + 1);
            line.resize(DecodeWithIconv(cd, bytes.substr(i, end - i), line.data(), line.size()));
            text.append(line);
            i = end;
        }
        return text;
    }

    std::u16string DecodeWithIconv(std::string_view bytes) const {
        IconvHandle cd("UTF-16LE", charset_);
        std::u16string text(bytes.size() + 1, u'\0');
        text.resize(DecodeWithIconv(cd, bytes, text.data(), text.size()));
        return text;
    }

    // Decodes into `out`, which has room for `room` code units, at least one
    // per byte, and returns the number of code units made.
    static size_t DecodeWithIconv(const IconvHandle& cd, std::string_view bytes, char16_t* out, size_t room) {
        iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char* dst = reinterpret_cast<char*>(out);
        size_t outLeft = room * 2;
        while (inLeft > 0) {
            if (iconv(cd.cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
            // An unmapped or cut-off sequence: one replacement character, and
            // decoding goes on behind its first byte.
            char16_t replacement = kReplacement;
            memcpy(dst, &replacement, 2);
            dst += 2;
            outLeft -= 2;
            ++in;
            --inLeft;
            iconv(cd.cd, nullptr, nullptr, nullptr, nullptr);
        }
        return static_cast<size_t>(dst - reinterpret_cast<char*>(out)) / 2;
    }

    static constexpr size_t kPiece = 4096;

    std::string charset_;
    bool singleByte_ = false;
    bool asciiAsIs_ = false;
    char16_t table_[256] = {};
};

const Codec& CodecFor(unsigned codePage) {
    static std::mutex mutex;
    static std::map<unsigned, std::unique_ptr<Codec>> codecs;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<Codec>& codec = codecs[codePage];
    if (!codec) codec = std::make_unique<Codec>(codePage);
    return *codec;
}

std::string NativePath(const std::u16string& path) { return Utf16ToUtf8(path); }

std::u16string ErrorText(int error) {
    char buffer[256];
    return Utf8ToUtf16(strerror_r(error, buffer, sizeof buffer));
}

// The path made absolute against the current directory, with "." and ".."
// folded away as the Windows build's GetFullPathNameW does.
std::u16string FullPath(const std::u16string& path) {
    std::string joined = NativePath(path);
    if (joined.empty() || joined[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return path;
        joined = std::string(cwd) + "/" + joined;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) full += "/" + part;
    if (full.empty() || joined.back() == '/') full += "/";
    return Utf8ToUtf16(full);
}

bool HasNul(const std::u16string& path) { return path.find(u'\0') != std::u16string::npos; }

[[noreturn]] void RaiseCreateFailure(const std::u16string& path, int error) {
    throw EFCreateError(FullPath(path), ErrorText(error));
}

// A file descriptor, closed when it goes unless closed before.
class OpenFile {
  public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() { Close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    // False when closing reports a failure (a write that did not reach the disk).
    bool Close() {
        if (fd_ < 0) return true;
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

  private:
    int fd_;
};

void MakeBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Reads up to `size` bytes from where `fd` stands; fewer when a read stops early.
FileBytes ReadUpTo(int fd, size_t size) {
    FileBytes bytes(size);
    size_t delivered = 0;
    while (delivered < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + delivered, bytes.size() - delivered);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        delivered += static_cast<size_t>(got);
    }
    bytes.Shorten(delivered);
    return bytes;
}

// Reads from `fd` to its end, however far that is: a pipe, a device or another
// stream, whose size says nothing about what it delivers.
FileBytes ReadToTheEnd(int fd) {
    FileBytes bytes(size_t{64} << 10);
    size_t delivered = 0;
    for (;;) {
        if (delivered == bytes.size()) {
            FileBytes larger(2 * bytes.size());
            memcpy(larger.data(), bytes.data(), delivered);
            bytes = std::move(larger);
        }
        const ssize_t got = read(fd, bytes.data() + delivered, bytes.size() - delivered);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        delivered += static_cast<size_t>(got);
    }
    bytes.Shorten(delivered);
    return bytes;
}

// The file that a save at `path` replaces. A symbolic link is written
// through, as opening the path for writing would: the file it names is
// replaced and the link stays. A link that leads nowhere cannot be saved to.
std::string ResolvedTarget(const std::u16string& path) {
    const std::string native = NativePath(path);
    struct stat info;
    if (lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return native;
    char* resolved = realpath(native.c_str(), nullptr);
    if (resolved == nullptr) RaiseCreateFailure(path, errno);
    const std::string target = resolved;
    free(resolved);
    return target;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A target that is not a regular file (a device, a FIFO with its reader) is
// written as a shell's redirection writes it: directly, never replaced.
void WriteToStream(OpenFile& stream, std::string_view bytes) {
    MakeBlocking(stream.fd());
    const bool written = WriteAll(stream.fd(), bytes);
    if (!stream.Close() || !written) throw EWriteError();
}

bool WriteFromTheStart(int fd, std::string_view bytes) {
    return lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes) &&
           ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
}

// Writes `bytes` over the file itself, which so keeps all it is: its owner,
// group and mode, and every hard link to it. Its previous bytes are read first
// and written back when the save fails.
void OverwriteInPlace(const std::u16string& path, const std::string& target,
                      std::string_view bytes) {
    OpenFile file(open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    struct stat info;
    if (!file.IsOpen() || fstat(file.fd(), &info) != 0) RaiseCreateFailure(path, errno);
    const auto size = static_cast<size_t>(info.st_size);
    const FileBytes previous = ReadUpTo(file.fd(), size);
    if (previous.size() != size) RaiseCreateFailure(path, EIO);
    if (!WriteFromTheStart(file.fd(), bytes)) {
        WriteFromTheStart(file.fd(), previous);
        throw EWriteError();
    }
    if (!file.Close()) throw EWriteError();
}

// Replaces the file at `target` (described by `previous`, or missing when that
// is null) by a new one made beside it, with the previous file's owner, group
// and mode. Where the new file cannot be made or cannot get that owner and
// group (a folder the user may not create files in, a file of another user),
// the previous file is written in place instead.
void ReplaceByNewFile(const std::u16string& path, const std::string& target,
                      const struct stat* previous, std::string_view bytes) {
    const size_t slash = target.rfind('/');
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                       ".wksbind-XXXXXX";
    OpenFile file(mkstemp(temp.data()));
    if (!file.IsOpen()) {
        const int error = errno;
        if (previous != nullptr && (error == EACCES || error == EPERM)) {
            return OverwriteInPlace(path, target, bytes);
        }
        RaiseCreateFailure(path, error);
    }
    if (previous != nullptr && fchown(file.fd(), previous->st_uid, previous->st_gid) != 0) {
        file.Close();
        unlink(temp.c_str());
        return OverwriteInPlace(path, target, bytes);
    }
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    fchmod(file.fd(), previous != nullptr ? previous->st_mode & 07777 : NewFileMode());
    const bool written = WriteAll(file.fd(), bytes) && fsync(file.fd()) == 0;
    if (!file.Close() || !written) {
        unlink(temp.c_str());
        throw EWriteError();
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temp.c_str());
        RaiseCreateFailure(path, error);
    }
}

}  // namespace

unsigned AnsiCodePage() {
    if (overrideCodePage != 0) return overrideCodePage;
    static const unsigned system = SystemCodePage();
    return system;
}

void OverrideAnsiCodePage(unsigned codePage) { overrideCodePage = codePage; }

std::u16string DecodeAnsi(std::string_view bytes) {
    const unsigned codePage = AnsiCodePage();
    return codePage == kUtf8 ? Utf8ToUtf16(bytes) : CodecFor(codePage).Decode(bytes);
}

std::string EncodeAnsi(std::u16string_view text) {
    const unsigned codePage = AnsiCodePage();
    return codePage == kUtf8 ? Utf16ToUtf8(text) : CodecFor(codePage).Encode(text);
}

FileBytes ReadFileBytes(const std::u16string& path) {
    // The empty path names no file, as on Windows.
    if (path.empty()) throw EFOpenError(FullPath(path), ErrorText(ENOENT));
    if (HasNul(path)) throw EFOpenError(FullPath(path), ErrorText(EINVAL));
    // Without waiting: a FIFO that no writer holds open reads as empty.
    OpenFile file(open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen()) {
        const int error = errno;
        throw EFOpenError(FullPath(path), ErrorText(error));
    }
    struct stat info {};
    fstat(file.fd(), &info);
    if (S_ISDIR(info.st_mode)) throw EFOpenError(FullPath(path), ErrorText(EISDIR));
    if (S_ISREG(info.st_mode)) return ReadUpTo(file.fd(), static_cast<size_t>(info.st_size));
    // A pipe or a device: every byte its writer sends, up to the end.
    MakeBlocking(file.fd());
    return ReadToTheEnd(file.fd());
}

FileBytes ReadStandardInput() {
    struct stat info;
    if (fstat(STDIN_FILENO, &info) != 0) throw EFOpenError(u"-", ErrorText(errno));
    if (S_ISDIR(info.st_mode)) throw EFOpenError(u"-", ErrorText(EISDIR));
    return ReadToTheEnd(STDIN_FILENO);
}

void ReplaceFileContent(const std::u16string& path, std::string_view bytes) {
    if (HasNul(path) || path.empty()) RaiseCreateFailure(path, path.empty() ? ENOENT : EINVAL);
    // Opening for writing creates and cuts nothing; it tells what the target
    // is, and refuses at once a folder, a file that may not be written, and a
    // FIFO without a reader (instead of waiting for one).
    OpenFile existing(open(NativePath(path).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!existing.IsOpen() && errno != ENOENT) RaiseCreateFailure(path, errno);
    struct stat info {};
    const bool exists = existing.IsOpen();
    if (exists) {
        if (fstat(existing.fd(), &info) != 0) RaiseCreateFailure(path, errno);
        if (!S_ISREG(info.st_mode)) return WriteToStream(existing, bytes);
        existing.Close();
    }
    const std::string target = ResolvedTarget(path);
    // A file with other hard links is written in place: every name of it
    // shows the new bytes, as after any other write to it.
    if (exists && info.st_nlink > 1) return OverwriteInPlace(path, target, bytes);
    ReplaceByNewFile(path, target, exists ? &info : nullptr, bytes);
}

}  // namespace wksbind::platform
