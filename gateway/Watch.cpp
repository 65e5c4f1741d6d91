#include "gateway/Watch.h"

#include <errno.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "gateway/Descriptor.h"
#include "gateway/FileState.h"
#include "gateway/FileWatch.h"
#include "gateway/SpoofWatch.h"
#include "logic/Failure.h"
#include "logic/Platform.h"

namespace wksbind::gateway {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The file is read again at most once a second, and only once it has been
// quiet for a moment: closed by its writers and unchanged. A writer that
// holds it open is looked at again a few times a second; after a while the
// wait is said once.
constexpr milliseconds kFileInterval{1000};
constexpr milliseconds kFileSettle{100};
constexpr milliseconds kWriterLook{100};
constexpr std::chrono::seconds kLongWrite{10};
// A file that is missing (deleted, renamed away, its folder gone) is said
// gone only when it is still missing a while later: an editor's save that
// renames it to a backup and writes it anew says nothing.
constexpr milliseconds kGoneSettle{1000};
// Repairs of the table: a burst of notifications (a link going down drops
// every entry at once) makes one apply.
constexpr milliseconds kRepairInterval{100};
// A repair whose table kept changing while it was read is tried again then.
constexpr milliseconds kInterruptedPause{1000};

// `fd`, just opened; raises Failure of `pattern` (its "%s" the reason) when
// it could not be.
int Opened(int fd, const char* pattern) {
    if (fd < 0) RaiseSystemError(pattern, errno);
    return fd;
}

// SIGHUP, SIGTERM and SIGINT, blocked and taken through a descriptor.
int SignalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

class Watcher {
  public:
    Watcher(const Watched& watched, Keeper& keeper)
        : watched_(watched),
          keeper_(keeper),
          signals_(Opened(SignalDescriptor(), N_("signalfd: %s"))),
          files_(watched.path),
          seen_(StampOf(watched.path)),
          notifications_(RTMGRP_LINK | RTMGRP_NEIGH | RTMGRP_IPV4_IFADDR),
          spoofs_(watched.interfaceName, watched.reportSpoofs,
                  [&keeper](const Phrase& line) { keeper.Say(line); }) {
        notifications_.IgnoreChangesBy(requests_);
    }

    void Run() {
        ReadFile();
        Repair();
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (fileDue_ && now >= fileAt_) ReadFile();
            if (goneDue_ && now >= goneAt_) SayIfGone();
            if (repairDue_ && now >= repairAt_) Repair();
            if (spoofs_.Due() && now >= *spoofs_.Due()) spoofs_.Tick();
            if (!Wait()) return;
        }
    }

  private:
    // Reads the file once it is quiet, and takes its bindings only when it
    // stayed as it was while it was read; otherwise it is read again once it
    // is quiet again.
    void ReadFile() {
        fileDue_ = false;
        TakeFileEvents();  // what came since the last wait
        const Clock::time_point now = Clock::now();
        const FileStamp before = StampOf(watched_.path);
        if (before != seen_) Changed(before, now);
        if (now < lastChange_ + kFileSettle) return Postpone(lastChange_ + kFileSettle);
        if (BeingWritten()) return WaitForTheWriter(now);
        writerSince_.reset();
        writerSaid_ = false;
        // A missing file is said once it has stayed missing (SayIfGone),
        // unless a reading was asked for.
        if (Missing(before) && !asked_) return;
        lastRead_ = now;
        changedMeanwhile_ = false;
        bool whole = false;
        std::optional<WantedBindings> wanted =
            keeper_.ReadFile([&] { return whole = StillAsRead(before); });
        if (whole) asked_ = false;
        if (wanted) {
            wanted_ = std::move(*wanted);
            Due(repairDue_, repairAt_, Clock::now());
        }
    }

    bool StillAsRead(const FileStamp& before) {
        TakeFileEvents();
        const FileStamp after = StampOf(watched_.path);
        if (!changedMeanwhile_ && after == before && !BeingWritten()) return true;
        Changed(after, Clock::now());
        Postpone(lastChange_ + kFileSettle);
        return false;
    }

    void Changed(const FileStamp& stamp, Clock::time_point when) {
        seen_ = stamp;
        lastChange_ = when;
    }

    static bool Missing(const FileStamp& stamp) {
        return stamp.error == ENOENT || stamp.error == ENOTDIR;
    }

    // A writer holds the file open: the kernel says so where it can (a
    // lease), otherwise the events do.
    bool BeingWritten() const {
        switch (WritersOf(watched_.path)) {
            case Writers::None:
                return false;
            case Writers::Some:
                return true;
            case Writers::Unknown:
                break;
        }
        return files_.BeingWritten();
    }

    void WaitForTheWriter(Clock::time_point now) {
        if (!writerSince_) writerSince_ = now;
        if (now - *writerSince_ >= kLongWrite && !writerSaid_) {
            keeper_.Say({N_("%s: \"%s\" is still open for writing; it is read once it is closed"),
                         {watched_.interfaceName, watched_.path}});
            writerSaid_ = true;
        }
        Postpone(now + kWriterLook);
    }

    void Postpone(Clock::time_point at) {
        fileDue_ = true;
        fileAt_ = at;
    }

    void SayIfGone() {
        goneDue_ = false;
        if (!Missing(StampOf(watched_.path))) return;
        keeper_.Say({N_("%s: \"%s\" is gone; the table is kept as it is"),
                     {watched_.interfaceName, watched_.path}});
    }

    // Makes the table hold the wanted bindings again.
    void Repair() {
        repairDue_ = false;
        lastRepair_ = Clock::now();
        if (!wanted_) return;
        index_ = InterfaceIndex(watched_.interfaceName);
        if (index_ == 0) {
            keeper_.Say({N_("%s: no such interface; waiting for it"), {watched_.interfaceName}});
            return;
        }
        try {
            const Plan plan = ApplyBindings(requests_, watched_.interfaceName, index_, *wanted_);
            keeper_.Report(plan);
            Hold(plan);
        } catch (const NotPermitted&) {
            throw;  // a keeper that cannot change the table stops
        } catch (const DumpInterrupted& failure) {
            keeper_.Failed(failure);
            Due(repairDue_, repairAt_, Clock::now() + kInterruptedPause);  // read it again later
        } catch (const Failure& failure) {
            keeper_.Failed(failure);
        }
    }

    // What the notifications are compared with from now on.
    void Hold(const Plan& plan) {
        if (plan.kept) {
            for (const Change& change : plan.changes) bound_.erase(change.ip);
            return;
        }
        if (held_) SayNewlyYielded(plan.yielded);
        held_ = true;
        bound_ = plan.bound;
        yielded_ = plan.yielded;
    }

    // Bound IPs that another program's permanent entry took since the last
    // apply: said once, in one line (the first apply's report names them).
    void SayNewlyYielded(const std::unordered_set<std::uint32_t>& yielded) {
        std::vector<std::uint32_t> taken;
        for (std::uint32_t ip : yielded) {
            if (yielded_.count(ip) == 0) taken.push_back(ip);
        }
        if (taken.empty()) return;
        const std::uint32_t first = *std::min_element(taken.begin(), taken.end());
        if (taken.size() == 1) {
            keeper_.Say({N_("%s: %s now has a permanent entry that another program set; it is "
                            "kept as it is"),
                         {watched_.interfaceName, IpText(first)}});
        } else {
            keeper_.Say(
                {N_("%s: %s and %s more now have permanent entries that another program "
                    "set; they are kept as they are"),
                 {watched_.interfaceName, IpText(first), std::to_string(taken.size() - 1)}});
        }
    }

    static void Due(bool& due, Clock::time_point& at, Clock::time_point when) {
        if (!due || when < at) at = when;
        due = true;
    }

    // Waits for the next event or due time and takes what came. False once
    // SIGTERM or SIGINT came.
    bool Wait() {
        int timeout = -1;
        const Clock::time_point now = Clock::now();
        const std::optional<Clock::time_point> spoofsDue = spoofs_.Due();
        for (const auto& [due, at] : {std::pair{fileDue_, fileAt_},
                                      {goneDue_, goneAt_},
                                      {repairDue_, repairAt_},
                                      {spoofsDue.has_value(), spoofsDue.value_or(now)}}) {
            if (!due) continue;
            const auto left = std::chrono::ceil<milliseconds>(at - now).count();
            const int wait = left < 0 ? 0 : static_cast<int>(left);
            if (timeout < 0 || wait < timeout) timeout = wait;
        }
        spoofs_.Follow(index_);
        pollfd fds[4] = {{signals_.Get(), POLLIN, 0},
                         {files_.Fd(), POLLIN, 0},
                         {notifications_.Fd(), POLLIN, 0},
                         {spoofs_.Fd(), POLLIN, 0}};  // -1 when not listening: left out
        if (poll(fds, 4, timeout) < 0) {
            if (errno == EINTR) return true;
            RaiseSystemError(N_("poll: %s"), errno);
        }
        if ((fds[0].revents & POLLIN) && !TakeSignals()) return false;
        if (fds[1].revents & POLLIN) TakeFileEvents();
        if (fds[2].revents & POLLIN) TakeNotifications();
        // An error (the link gone down) stays until a read takes it.
        if (fds[3].revents & (POLLIN | POLLERR)) spoofs_.Take(bound_);
        return true;
    }

    bool TakeSignals() {
        signalfd_siginfo info;
        while (read(signals_.Get(), &info, sizeof info) == sizeof info) {
            if (info.ssi_signo != SIGHUP) return false;
            keeper_.Say(
                {N_("%s: SIGHUP: reading \"%s\" again"), {watched_.interfaceName, watched_.path}});
            files_.Follow();  // the folder may be another one now
            asked_ = true;
            Due(fileDue_, fileAt_, Clock::now());
        }
        return true;
    }

    void TakeFileEvents() {
        const FileEvents events = files_.TakeEvents();
        const Clock::time_point now = Clock::now();
        if (events.gone) Due(goneDue_, goneAt_, now + kGoneSettle);
        if (!events.changed) return;
        changedMeanwhile_ = true;
        Changed(StampOf(watched_.path), now);
        Due(fileDue_, fileAt_, std::max(now + kFileSettle, lastRead_ + kFileInterval));
    }

    void TakeNotifications() {
        const bool complete = notifications_.ReadNotifications([&](const nlmsghdr& message) {
            if (const std::optional<Link> link = LinkIn(message)) return TakeLink(*link);
            // Another subnet: other bindings fit.
            if (const std::optional<int> index = AddressChangeIn(message)) {
                if (*index == index_ && index_ != 0) RepairSoon();
                return;
            }
            if (repairDue_) return;  // the repair reads the whole table anyway
            const std::optional<Neighbour> neighbour = NeighbourIn(message);
            if (!neighbour || neighbour->interfaceIndex != index_ || index_ == 0) return;
            if (!AgreesWith(bound_, yielded_, *neighbour, message.nlmsg_type == RTM_DELNEIGH)) {
                RepairSoon();
            }
        });
        if (!complete) {
            keeper_.Say({N_("%s: the kernel dropped notifications; reading the table again"),
                         {watched_.interfaceName}});
            RepairSoon();
        }
    }

    void TakeLink(const Link& link) {
        if (link.index == index_ && (link.gone || link.name != watched_.interfaceName)) {
            index_ = 0;  // deleted or renamed away
            up_ = false;
            return;
        }
        if (link.gone || link.name != watched_.interfaceName) return;
        // Up again, or back under a new index: the kernel dropped its entries.
        const bool back = link.up && (link.index != index_ || !up_);
        up_ = link.up;
        if (back) RepairSoon();
    }

    void RepairSoon() { Due(repairDue_, repairAt_, lastRepair_ + kRepairInterval); }

    const Watched& watched_;
    Keeper& keeper_;
    Descriptor signals_;
    FileWatch files_;
    FileStamp seen_;               // the file as it was last looked at
    NetlinkSocket notifications_;  // opened before the first apply: no change is missed
    NetlinkSocket requests_;
    SpoofWatch spoofs_;
    std::optional<WantedBindings> wanted_;
    std::unordered_map<std::uint32_t, Mac> bound_;
    std::unordered_set<std::uint32_t> yielded_;
    bool held_ = false;  // an apply set bound_ and yielded_
    int index_ = 0;
    bool up_ = true;
    bool fileDue_ = false, goneDue_ = false, repairDue_ = false;
    Clock::time_point fileAt_, goneAt_, repairAt_, lastRead_, lastRepair_;
    Clock::time_point lastChange_;   // of the file, as far as it was seen
    bool changedMeanwhile_ = false;  // while the file was read
    bool asked_ = true;              // a reading was asked for (the first, SIGHUP)
    std::optional<Clock::time_point> writerSince_;
    bool writerSaid_ = false;
};

}  // namespace

void Watch(const Watched& watched, Keeper& keeper) {
    Watcher(watched, keeper).Run();
}

}  // namespace wksbind::gateway
