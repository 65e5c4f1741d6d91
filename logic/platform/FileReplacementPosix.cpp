// POSIX hosts: the system calls of a save (FileReplacementHost.h). A
// symbolic link is written through; a new file takes the replaced file's
// owner, group and mode; a signal that ends the program mid-save removes the
// new file.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logic/Failure.h"
#include "logic/platform/FileReplacementHost.h"
#include "logic/platform/FilesPosix.h"

namespace wksbind::platform {
namespace {

// What the symbolic link at `link` names, as a path from where the link is.
std::string LinkTarget(const std::string& link, const std::u16string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t size = readlink(link.c_str(), target.data(), target.size());
        if (size < 0) RaiseCreateFailure(path, errno);
        if (static_cast<size_t>(size) < target.size()) {
            target.resize(static_cast<size_t>(size));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (target.front() == '/') return target;
    return link.substr(0, link.rfind('/') + 1) + target;
}

// The file that a save at `path` replaces. A symbolic link is written
// through, as opening the path for writing would: the file it names is
// replaced, or made where it does not exist yet (as a shell's ">" makes it),
// and the link stays. A link whose folder is missing fails later, at the
// creation, as any path in a missing folder does.
std::string ResolvedTarget(const std::u16string& path) {
    constexpr int kMostLinks = 40;  // as the kernel follows them
    std::string at = NativePath(path);
    for (int links = 0;; ++links) {
        struct stat info;
        if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        if (links == kMostLinks) RaiseCreateFailure(path, ELOOP);
        at = LinkTarget(at, path);
    }
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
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
    if (!file.IsOpen() || fstat(file.get(), &info) != 0) RaiseCreateFailure(path, errno);
    const auto size = static_cast<size_t>(info.st_size);
    const FileBytes previous = ReadUpTo(file.get(), size);
    if (previous.size() != size) RaiseCreateFailure(path, EIO);
    if (!WriteFromTheStart(file.get(), bytes)) {
        WriteFromTheStart(file.get(), previous);
        throw EWriteError();
    }
    if (!file.Close()) throw EWriteError();
}

// The new file of the save under way, removed when a signal ends the program
// before the save is done (Ctrl-C, a closed terminal, kill): the handler
// removes it and lets the signal end the program as it would have.
char pendingFile[4096];
volatile sig_atomic_t filePending = 0;

void RemovePendingFileAndStop(int signalNumber) {
    if (filePending) unlink(pendingFile);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void WatchPendingFile(const std::string& name) {
    static const bool handled = [] {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction now {};
            if (sigaction(signalNumber, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
            struct sigaction removing {};
            removing.sa_handler = RemovePendingFileAndStop;
            sigemptyset(&removing.sa_mask);
            sigaction(signalNumber, &removing, nullptr);
        }
        return true;
    }();
    static_cast<void>(handled);
    filePending = 0;
    if (name.size() >= sizeof pendingFile) return;
    memcpy(pendingFile, name.c_str(), name.size() + 1);
    filePending = 1;
}

void ForgetPendingFile() {
    filePending = 0;
}

}  // namespace

// A regular file is replaced by a new file made beside it with its owner,
// group and mode; where the new file cannot be made or cannot get that owner
// and group (a folder the user may not create files in, a file of another
// user), it is written in place.
struct ReplacementHost::Files {
    explicit Files(const std::u16string& path) : path(path) {}

    const std::u16string path;
    OpenFile file{-1};        // the stream, or the new file
    std::string target;       // the regular file replaced
    std::string temp;         // the new file's name until it takes the target's place
    bool replaces = false;    // a file is there to be replaced
    struct stat previous {};  // what it is
};

ReplacementHost::ReplacementHost(const std::u16string& path)
    : files_(std::make_unique<Files>(path)) {
    if (path.empty()) RaiseCreateFailure(path, ENOENT);
    if (const int error = NameError(path)) RaiseCreateFailure(path, error);
}

ReplacementHost::~ReplacementHost() = default;

Found ReplacementHost::Look() {
    Files& files = *files_;
    // Opening for writing creates and cuts nothing; it tells what the target
    // is, and refuses at once a folder, a file that may not be written, and a
    // FIFO without a reader (instead of waiting for one).
    OpenFile existing(
        open(NativePath(files.path).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!existing.IsOpen() && errno != ENOENT) RaiseCreateFailure(files.path, errno);
    files.replaces = existing.IsOpen();
    if (files.replaces) {
        if (fstat(existing.get(), &files.previous) != 0) RaiseCreateFailure(files.path, errno);
        if (!S_ISREG(files.previous.st_mode)) {
            MakeBlocking(existing.get());
            files.file.Take(existing.Release());
            return Found::Stream;
        }
        existing.Close();
    }
    files.target = ResolvedTarget(files.path);
    if (!files.replaces) return Found::Nothing;
    return files.previous.st_nlink > 1 ? Found::LinkedFile : Found::File;
}

bool ReplacementHost::MakeNewFile(bool orInPlace) {
    Files& files = *files_;
    const size_t slash = files.target.rfind('/');
    files.temp = (slash == std::string::npos ? std::string() : files.target.substr(0, slash + 1)) +
                 ".wksbind-XXXXXX";
    const int fd = mkstemp(files.temp.data());
    if (fd < 0) {
        const int error = errno;
        if (orInPlace && (error == EACCES || error == EPERM)) return false;
        RaiseCreateFailure(files.path, error);
    }
    WatchPendingFile(files.temp);
    files.file.Take(fd);
    const struct stat& previous = files.previous;
    if (files.replaces && fchown(fd, previous.st_uid, previous.st_gid) != 0) {
        DropNewFile();
        return false;
    }
    // After the owner: a change of owner clears the set-user-ID and
    // set-group-ID bits.
    fchmod(fd, files.replaces ? previous.st_mode & 07777 : NewFileMode());
    return true;
}

bool ReplacementHost::Write(std::string_view bytes) {
    return WriteAll(files_->file.get(), bytes);
}

bool ReplacementHost::Close(bool throughToDisk) {
    const bool written = !throughToDisk || fsync(files_->file.get()) == 0;
    return files_->file.Close() && written;
}

void ReplacementHost::PutNewFileInPlace() {
    if (rename(files_->temp.c_str(), files_->target.c_str()) != 0) {
        RaiseCreateFailure(files_->path, errno);
    }
    ForgetPendingFile();
}

void ReplacementHost::DropNewFile() {
    files_->file.Close();
    unlink(files_->temp.c_str());
    ForgetPendingFile();
}

void ReplacementHost::WriteInPlace(std::string_view bytes) {
    OverwriteInPlace(files_->path, files_->target, bytes);
}

}  // namespace wksbind::platform
