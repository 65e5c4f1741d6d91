// POSIX hosts: the names of files, the texts of their failures, and the
// reads and writes that reading and saving share.
#include "logic/platform/FilesPosix.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "logic/Failure.h"
#include "logic/platform/ReadLoops.h"
#include "logic/platform/SystemText.h"
#include "logic/platform/SystemTextPosix.h"

namespace wksbind::platform {
namespace {

// One read of at most `room` bytes: 0 at the end or on a failure.
size_t ReadSome(int fd, char* buffer, size_t room) {
    for (;;) {
        const ssize_t got = read(fd, buffer, room);
        if (got < 0 && errno == EINTR) continue;
        return got < 0 ? 0 : static_cast<size_t>(got);
    }
}

}  // namespace

// The bytes of a path, exactly as the user gave them. A path that has none
// (a character the system's set lacks) is refused before it gets here.
std::string NativePath(const std::u16string& path) {
    std::string bytes;
    if (!EncodeSystemTextExactly(path, bytes)) {
        throw EFOpenError(path, ErrorText(EILSEQ));
    }
    return bytes;
}

// Why `path` cannot name a file at all, or 0: a NUL, or a character that
// the system's set cannot write.
int NameError(const std::u16string& path) {
    if (path.find(u'\0') != std::u16string::npos) return EINVAL;
    std::string bytes;
    return EncodeSystemTextExactly(path, bytes) ? 0 : EILSEQ;
}

// In the locale's language and character set once a program has set its
// locale (wksbind-cli does), in English otherwise.
std::u16string ErrorText(int error) {
    char buffer[256];
    return DecodeSystemText(strerror_r(error, buffer, sizeof buffer));
}

// The path made absolute against the current directory, with "." and ".."
// folded away as the Windows build's GetFullPathNameW does.
std::u16string FullPath(const std::u16string& path) {
    std::u16string joined = path;
    if (joined.empty() || joined[0] != u'/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return path;
        joined = DecodeSystemText(cwd) + u"/" + joined;
    }
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find(u'/', start);
        if (end == std::u16string::npos) end = joined.size();
        const std::u16string part = joined.substr(start, end - start);
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::u16string full;
    for (const std::u16string& part : parts) full += u"/" + part;
    if (full.empty() || joined.back() == u'/') full += u"/";
    return full;
}

[[noreturn]] void RaiseOpenFailure(const std::u16string& path, int error) {
    throw EFOpenError(FullPath(path), ErrorText(error));
}

[[noreturn]] void RaiseCreateFailure(const std::u16string& path, int error) {
    throw EFCreateError(FullPath(path), ErrorText(error));
}

void MakeBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

FileBytes ReadUpTo(int fd, size_t size) {
    return ReadUpToBy(size, [fd](char* buffer, size_t room) { return ReadSome(fd, buffer, room); });
}

FileBytes ReadToTheEnd(int fd) {
    return ReadToTheEndBy([fd](char* buffer, size_t room) { return ReadSome(fd, buffer, room); });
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

}  // namespace wksbind::platform
