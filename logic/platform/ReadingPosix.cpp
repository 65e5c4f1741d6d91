// POSIX hosts: reading a file, whole or piece by piece. A regular file read
// piece by piece is mapped a window at a time, and a SIGBUS handler catches a
// file cut while it is read.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "logic/Failure.h"
#include "logic/platform/FilesPosix.h"
#include "logic/platform/Reading.h"

namespace wksbind::platform {

FileBytes ReadFileBytes(const std::u16string& path) {
    // The empty path names no file, as on Windows.
    if (path.empty()) RaiseOpenFailure(path, ENOENT);
    if (const int error = NameError(path)) RaiseOpenFailure(path, error);
    // Without waiting: a FIFO that no writer holds open reads as empty.
    OpenFile file(open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen()) RaiseOpenFailure(path, errno);
    struct stat info {};
    fstat(file.get(), &info);
    if (S_ISDIR(info.st_mode)) RaiseOpenFailure(path, EISDIR);
    if (S_ISREG(info.st_mode)) return ReadUpTo(file.get(), static_cast<size_t>(info.st_size));
    // A pipe or a device: every byte its writer sends, up to the end.
    MakeBlocking(file.get());
    return ReadToTheEnd(file.get());
}

namespace {

// The one window of a file mapped in the process at a time, for OnBusError.
std::atomic<bool> windowTaken{false};
std::atomic<char*> windowBegin{nullptr};
std::atomic<char*> windowEnd{nullptr};
std::atomic<bool> windowCut{false};
size_t pageSize = 4096;
struct sigaction busActionBefore;

// Touching a page of a mapped file past its end raises SIGBUS: the file
// shrank while it was read (another program cut it), or its storage failed.
// Zeros are mapped over the rest of the window instead; the reader takes the
// first of them for the end of the text, as after a read that stops early.
// Any other SIGBUS goes where it went before.
void OnBusError(int signal, siginfo_t* info, void* context) {
    char* const at = static_cast<char*>(info->si_addr);
    char* const begin = windowBegin.load();
    char* const end = windowEnd.load();
    if (info->si_code > 0 && begin != nullptr && begin <= at && at < end) {
        char* const page = begin + static_cast<size_t>(at - begin) / pageSize * pageSize;
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
        if (mmap(page, static_cast<size_t>(end - page), PROT_READ, flags, -1, 0) != MAP_FAILED) {
            windowCut.store(true);
            return;
        }
    }
    const struct sigaction& before = busActionBefore;
    if (before.sa_flags & SA_SIGINFO) return before.sa_sigaction(signal, info, context);
    if (before.sa_handler == SIG_IGN) return;
    if (before.sa_handler != SIG_DFL) return before.sa_handler(signal);
    // The default ends the program: a fault comes back on return, a signal
    // that was sent is sent again.
    sigaction(SIGBUS, &before, nullptr);
    if (info->si_code <= 0) raise(signal);
}

}  // namespace

// A regular file mapped a window at a time: the reader takes its bytes where
// the system keeps them, without the copy a read makes (about as much work as
// the whole scan). The windows stay small, so the memory does not grow with
// the file.
struct InputFile::Mapping {
    static constexpr size_t kWindow = size_t{4} << 20;

    // None when another file of the process is mapped already.
    static std::unique_ptr<Mapping> Of(int fd) {
        if (windowTaken.exchange(true)) return nullptr;
        return std::unique_ptr<Mapping>(new Mapping(fd));
    }

    ~Mapping() {
        Unmap();
        sigaction(SIGBUS, &busActionBefore, nullptr);
        windowTaken.store(false);
    }

    // The next piece of at most `most` bytes, of the `left` the file still
    // has; empty at the end, once the file has shrunk, or when the next
    // window cannot be mapped (the file then stands where that window begins).
    std::string_view Next(size_t most, unsigned long long left) {
        if (windowCut.load() || left == 0) return {};
        if (given_ == size_) {
            Unmap();
            if (!Map(static_cast<size_t>(std::min<unsigned long long>(left, kWindow)))) {
                lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
                return {};
            }
        }
        const size_t size = std::min(most, size_ - given_);
        const std::string_view piece(data_ + given_, size);
        given_ += size;
        offset_ += size;
        return piece;
    }

    bool Cut() const { return windowCut.load(); }

  private:
    explicit Mapping(int fd) : fd_(fd) {
        pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        windowCut.store(false);
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &busActionBefore);
    }

    bool Map(size_t size) {
        void* const data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_,
                                static_cast<off_t>(offset_));
        if (data == MAP_FAILED) return false;
        data_ = static_cast<char*>(data);
        size_ = size;
        given_ = 0;
        windowEnd.store(data_ + size_);
        windowBegin.store(data_);
        return true;
    }

    void Unmap() {
        if (data_ == nullptr) return;
        windowBegin.store(nullptr);
        munmap(data_, size_);
        data_ = nullptr;
        size_ = given_ = 0;
    }

    int fd_;
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t given_ = 0;
    unsigned long long offset_ = 0;  // of the next byte to give
};

InputFile::InputFile(const std::u16string& path) {
    // The empty path names no file, as on Windows.
    if (path.empty()) RaiseOpenFailure(path, ENOENT);
    if (const int error = NameError(path)) RaiseOpenFailure(path, error);
    // Without waiting: a FIFO that no writer holds open reads as empty.
    const int fd = open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) RaiseOpenFailure(path, errno);
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        RaiseOpenFailure(path, EISDIR);
    }
    handle_ = fd;
    regular_ = regularFile_ = S_ISREG(info.st_mode);
    if (regular_) {
        left_ = static_cast<unsigned long long>(info.st_size);
        if (left_ > 0) mapping_ = Mapping::Of(fd);
    } else {
        MakeBlocking(fd);  // a pipe or a device: every byte its writer sends, up to the end
    }
}

InputFile::InputFile(StandardInput) : handle_(STDIN_FILENO), owned_(false) {
    struct stat info;
    if (fstat(STDIN_FILENO, &info) != 0) throw EFOpenError(u"-", ErrorText(errno));
    if (S_ISDIR(info.st_mode)) throw EFOpenError(u"-", ErrorText(EISDIR));
    regularFile_ = S_ISREG(info.st_mode);
}

InputFile::~InputFile() {
    if (owned_) close(static_cast<int>(handle_));
}

std::string_view InputFile::Next(size_t most) {
    if (!mapping_) return Read(most);
    const std::string_view piece = mapping_->Next(most, left_);
    if (piece.empty()) {
        // The end, a file that shrank, or a window that could not be mapped
        // (the rest is read from where it stands).
        const bool cut = mapping_->Cut();
        mapping_.reset();
        if (cut) left_ = 0;
        return left_ > 0 ? Read(most) : std::string_view();
    }
    left_ -= piece.size();
    return piece;
}

std::string_view InputFile::Read(size_t most) {
    if (regular_) most = static_cast<size_t>(std::min<unsigned long long>(most, left_));
    if (ended_ || most == 0) return {};
    char* const buffer = Buffer(most);
    for (;;) {
        const ssize_t got = read(static_cast<int>(handle_), buffer, most);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended_ = true;
            left_ = 0;
            return {};
        }
        if (regular_) left_ -= static_cast<unsigned long long>(got);
        return {buffer, static_cast<size_t>(got)};
    }
}

}  // namespace wksbind::platform
