/*
 * Keeps a set of inotify watches on a file and the folders leading to it, and turns their events
 * into changed and gone. Follow builds the set from the path as it stands; TakeEvents drains the
 * queue, lets TakeAbout judge each event by the role of its watch, and calls Follow once at the
 * end if the path may lead elsewhere. beingWritten_ carries over between calls, until the file is
 * closed or another one takes its place.
 */
#include "gateway/FileWatch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

#include "gateway/Netlink.h"
#include "gateway/Phrase.h"

namespace wksbind::gateway {
namespace {

constexpr std::uint32_t kWritten = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr std::uint32_t kEntryCame = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t kEntryWent = IN_DELETE | IN_MOVED_FROM;
// The kernel sends IN_IGNORED unasked when a watch ends, so it is recognised here but not
// requested through kSelf.
constexpr std::uint32_t kSelfGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;
constexpr std::uint32_t kSelf = IN_DELETE_SELF | IN_MOVE_SELF;
// What each part is watched for. The folder's other files wake the keeper
// once a save (IN_CLOSE_WRITE, for a file made before its own watch), not
// at every write; the folder above only for its entries. inotify keeps one
// watch per file, so a folder that plays two parts gets both masks
// (IN_MASK_ADD).
constexpr std::uint32_t kFileMask = kWritten | kSelf;
constexpr std::uint32_t kFolderMask = IN_CLOSE_WRITE | kEntryCame | kEntryWent | kSelf;
constexpr std::uint32_t kAboveMask = kEntryCame | kEntryWent | kSelf;

// "/etc/ethers" gives "/etc", "/ethers" gives "/" and a bare "ethers" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileWatch::FileWatch(const std::string& path)
    : path_(path), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_.Get() < 0) RaiseSystemError(N_("inotify: %s"), errno);
    Follow();
}

void FileWatch::Follow() {
    std::vector<Watch> watches;
    const auto add = [&](const std::string& path, Role role, const std::string& name) {
        const std::uint32_t mask = role == Role::File     ? kFileMask
                                   : role == Role::Folder ? kFolderMask
                                                          : kAboveMask;
        // A file already watched returns its existing descriptor, so following an unchanged path
        // again keeps the same numbers.
        const int wd = inotify_add_watch(fd_.Get(), path.c_str(), mask | IN_MASK_ADD);
        if (wd >= 0) watches.push_back({wd, role, name});
        return wd >= 0;
    };
    add(path_, Role::File, "");
    // The folder and the one above it; while the folder is missing, the
    // nearest one above it that exists, for the entry that leads down.
    std::string child = path_;
    // For "/srv/a/b/file" with b missing, the watch on "/srv/a/b" fails and the one on "/srv/a",
    // for entry "b", ends the walk. A watched Folder does not end it, as the folder above is
    // wanted too.
    for (Role role = Role::Folder;; role = Role::Above) {
        const std::string folder = FolderOf(child);
        const bool watched = add(folder, role, NameOf(child));
        if (folder == child || folder == "/" || folder == ".") break;
        if (watched && role == Role::Above) break;
        child = folder;
    }
    const auto fileWd = [](const std::vector<Watch>& list) {
        for (const Watch& watch : list) {
            if (watch.role == Role::File) return watch.wd;
        }
        return -1;
    };
    // The old file's closing write would no longer be seen, so its flag must not stick to the new
    // one.
    if (fileWd(watches) != fileWd(watches_)) beingWritten_ = false;  // another file
    for (const Watch& old : watches_) {
        const bool kept = std::any_of(watches.begin(), watches.end(),
                                      [&](const Watch& watch) { return watch.wd == old.wd; });
        // Done after the new watches are taken, so that shared ones are never interrupted. The
        // IN_IGNORED this causes matches no entry of watches_ later and is passed over.
        if (!kept) inotify_rm_watch(fd_.Get(), old.wd);
    }
    watches_ = std::move(watches);
}

FileEvents FileWatch::TakeEvents() {
    FileEvents events;
    bool follow = false;
    alignas(inotify_event) char buffer[16384];
    ssize_t got;
    while ((got = read(fd_.Get(), buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events were lost, so the file is taken as changed and the path is followed anew.
            if (event->mask & IN_Q_OVERFLOW) {
                events.changed = follow = true;
                continue;
            }
            // No early exit: one descriptor can stand for two roles, as when a folder is a link to
            // its own parent.
            for (const Watch& watch : watches_) {
                if (watch.wd == event->wd) follow |= TakeAbout(events, watch, *event);
            }
        }
    }
    // Only after the loop, since Follow replaces the watches_ being walked there.
    if (follow) Follow();
    return events;
}

bool FileWatch::TakeAbout(FileEvents& events, const Watch& watch, const inotify_event& event) {
    const bool named = event.len > 0;
    if (!named) {
        if (event.mask & kSelfGone) {
            events.changed = true;
            // For the file itself, gone is left to the folder's event on its entry.
            events.gone |= watch.role != Role::File;  // a folder on the way
            return true;
        }
        if (watch.role == Role::File && (event.mask & kWritten)) TakeWritten(events, event.mask);
        return false;
    }
    // Events with a name concern an entry of a watched folder; only the entry leading to the file
    // counts.
    if (watch.name != event.name) return false;
    if (watch.role == Role::Folder && (event.mask & kWritten)) TakeWritten(events, event.mask);
    if (!(event.mask & (kEntryCame | kEntryWent))) return false;
    events.changed = true;
    // A file renamed over the old one gives IN_MOVED_TO: changed, but not gone. Once set, gone
    // stays set for the whole batch, even if the entry comes back.
    events.gone |= (event.mask & kEntryWent) != 0;
    return true;
}

// IN_ATTRIB alone marks a change but leaves beingWritten_ as it was.
void FileWatch::TakeWritten(FileEvents& events, std::uint32_t mask) {
    events.changed = true;
    if (mask & IN_MODIFY) beingWritten_ = true;
    if (mask & IN_CLOSE_WRITE) beingWritten_ = false;
}

}  // namespace wksbind::gateway
