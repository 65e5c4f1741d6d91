/*
 * Puts files and disks into states that a save must cope with: held open, read-only, immutable,
 * full or limited in size. The functions that take an Undo apply their change and, once it has
 * succeeded, add the step that reverses it; a refusal comes back as text and leaves nothing to
 * undo. The Undo has to run before the folder is deleted, since an immutable entry or a mounted
 * disk would block the removal.
 */
#include "Faults.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace wksbind::testing {

std::u16string FolderOf(const std::u16string& path) {
    return fs::path(path).parent_path().u16string();
}

void MakeFolder(const std::u16string& path) {
    fs::create_directories(fs::path(path));
}

void WriteFile(const std::u16string& path, std::string_view bytes) {
    std::ofstream(fs::path(path), std::ios::binary).write(bytes.data(), bytes.size());
}

#ifdef _WIN32
// FindFirstFileW on the "\\?\" form: the file system library of the
// toolchain lists paths beyond MAX_PATH wrongly.
std::vector<std::u16string> Listing(const std::u16string& folder) {
    std::vector<std::u16string> names;
    // The prefix turns off path parsing in Windows, so slashes must already be backslashes and the
    // folder must be a full path.
    const std::u16string pattern =
        u"\\\\?\\" + fs::path(folder).make_preferred().u16string() + u"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) return names;
        throw std::runtime_error("cannot list the folder: error " + std::to_string(error));
    }
    do {
        const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
        if (name != u"." && name != u"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}
#else
std::vector<std::u16string> Listing(const std::u16string& folder) {
    std::vector<std::u16string> names;
    std::error_code missing;
    const fs::path where(folder);
    for (const auto& entry : fs::directory_iterator(where, missing)) {
        names.push_back(entry.path().filename().u16string());
    }
    // A failed open leaves the iterator at its end, so these two errors give an empty list.
    // Another one, such as a refused permission, is thrown.
    if (missing && missing != std::errc::no_such_file_or_directory &&
        missing != std::errc::filename_too_long) {
        throw fs::filesystem_error("cannot list", where, missing);
    }
    std::sort(names.begin(), names.end());
    return names;
}
#endif

#ifdef _WIN32
namespace {
// On Windows wchar_t is 16 bits wide like char16_t. The pointer lives only as long as `text` does.
const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
}  // namespace

std::string HoldOpen(const std::u16string& path, bool shareWithReaders, Undo& undo) {
    // The share mode binds later opens: with 0 they fail, with FILE_SHARE_READ those that ask only
    // to read can succeed. This lasts until the undo closes the handle.
    const HANDLE holder =
        CreateFileW(Wide(path), GENERIC_READ, shareWithReaders ? FILE_SHARE_READ : 0, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (holder == INVALID_HANDLE_VALUE) return "cannot open the file to hold it";
    undo.Add([holder] { CloseHandle(holder); });
    return "";
}

std::string MakeReadOnly(const std::u16string& path, Undo& undo) {
    if (!SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_READONLY)) return "cannot set read-only";
    undo.Add([path] { SetFileAttributesW(Wide(path), FILE_ATTRIBUTE_NORMAL); });
    return "";
}
#else
namespace {
std::string Native(const std::u16string& path) {
    return fs::path(path).string();
}

bool SetImmutable(const std::string& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read first so that only the immutable bit changes. If that fails, the && below
    // skips the write, which would clear the other flags.
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}
}  // namespace

std::string MakeImmutable(const std::u16string& path, Undo& undo) {
    const std::string native = Native(path);
    if (!SetImmutable(native, true)) {
        return "the immutable attribute is refused here (" + std::string(strerror(errno)) +
               "): needs root with CAP_LINUX_IMMUTABLE on a file system that has it";
    }
    undo.Add([native] { SetImmutable(native, false); });
    return "";
}

std::string MountSmallDisk(const std::u16string& folder, size_t bytes, Undo& undo) {
    const std::string native = Native(folder);
    const std::string options = "size=" + std::to_string(bytes);
    if (mount("tmpfs", native.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        return "mounting a small tmpfs is refused here (" + std::string(strerror(errno)) +
               "): the file size limit case covers the failed write";
    }
    // MNT_DETACH removes the mount from the folder even while a file on it is open, where a plain
    // unmount would fail as busy.
    undo.Add([native] { umount2(native.c_str(), MNT_DETACH); });
    return "";
}

void FillDisk(const std::u16string& path) {
    const int fd = open(Native(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string block(4096, 'f');
    // Sizes go 4096, 2048 and so on down to 1, each repeated until a write is short or fails. If 6
    // bytes are left and larger blocks are refused, sizes 4 and 2 take them.
    for (size_t size = block.size(); size > 0; size /= 2) {
        while (write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    close(fd);
}

std::string LimitFileSize(size_t bytes, Undo& undo) {
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // Only the soft limit drops; the hard one stays, so the undo can raise the soft limit again
    // without privileges.
    limited.rlim_cur = bytes;
    // Ignored before the limit applies, because the signal's default action ends the process at
    // the first write beyond it.
    const sighandler_t handler = signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) {
        signal(SIGXFSZ, handler);
        return "cannot limit the file size: " + std::string(strerror(errno));
    }
    undo.Add([previous, handler] {
        setrlimit(RLIMIT_FSIZE, &previous);
        signal(SIGXFSZ, handler);
    });
    return "";
}
#endif

}  // namespace wksbind::testing
