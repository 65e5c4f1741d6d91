// --watch: after the first apply, keeps the interface's neighbour table true
// to the workstation file until SIGTERM or SIGINT. It listens to the
// kernel's link, address and neighbour notifications (an entry of ours
// deleted or changed, the link up again or back again, an IPv4 address added
// or removed), follows the file with inotify (rewritten in place, replaced,
// its folder replaced; see FileWatch.h), applies it only once it is whole,
// and takes SIGHUP as "read the file again". It also listens for ARP that
// claims a bound address with another MAC, and tells the journal who sent it
// (SpoofWatch.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gateway/Apply.h"

namespace wksbind::gateway {

// What the watcher needs from its caller.
class Keeper {
  public:
    virtual ~Keeper() = default;
    // Tells, once the file was read, whether it stayed as it was all along.
    using StillAsRead = std::function<bool()>;
    // Reads the file and asks `stillAsRead`. The file's sound bindings;
    // nothing when it cannot be used (unreadable, missing, no binding), the
    // reason already said, or when it did not stay as it was: then nothing
    // is said (it is read again once it is quiet).
    virtual std::optional<WantedBindings> ReadFile(const StillAsRead& stillAsRead) = 0;
    // Tells what an apply or a repair did, in a few lines (the summary last).
    virtual void Report(const Plan& plan) = 0;
    // One line for the journal.
    virtual void Say(const Phrase& line) = 0;
    // A failure the watcher goes on after (a change the kernel refused).
    virtual void Failed(const Failure& failure) = 0;
};

// The file of the bindings, and the interface to keep.
struct Watched {
    std::string interfaceName;
    std::string path;  // in the system's character set
    bool reportSpoofs = true;
    bool defend = false;  // --defend: announce the gateway's own addresses after a claim
};

// Runs until SIGTERM or SIGINT (blocked from the start, so that none is
// lost), leaving the entries in place. Raises Failure when it cannot watch.
void Watch(const Watched& watched, Keeper& keeper);

}  // namespace wksbind::gateway
