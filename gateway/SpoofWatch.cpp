#include "gateway/SpoofWatch.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

namespace wksbind::gateway {
namespace {

// After a read the socket is left alone this long: under a flood each wake
// then takes a batch instead of one packet, and the socket's queue holds
// what comes meanwhile.
constexpr std::chrono::milliseconds kRest{20};

}  // namespace

SpoofWatch::SpoofWatch(const std::string& interfaceName, bool on, Say say)
    : interfaceName_(interfaceName), say_(std::move(say)), report_(interfaceName) {
    if (!on) return;
    listener_.emplace();
    if (listener_->Error() != 0) Deaf();
}

int SpoofWatch::Fd() const {
    return listener_ && !restUntil_ ? listener_->Fd() : -1;
}

std::optional<SpoofClock::time_point> SpoofWatch::Due() const {
    const std::optional<SpoofClock::time_point> claims = report_.NextDue();
    if (!restUntil_) return claims;
    return claims ? std::min(*claims, *restUntil_) : restUntil_;
}

void SpoofWatch::Follow(int index) {
    if (!listener_ || index == tried_) return;
    tried_ = index;
    if (listener_->Follow(index)) return;
    // Gone again before it was bound: the next index the watcher finds is tried.
    if (listener_->Error() != ENODEV) Deaf();
}

void SpoofWatch::Take(const BoundTable& bound) {
    if (!listener_) return;
    const SpoofClock::time_point now = SpoofClock::now();  // one reading for what waits
    listener_->Read([&](const ArpClaim& claim) { report_.Take(claim, bound, now, lines_); });
    restUntil_ = now + kRest;
    SayAll();
}

void SpoofWatch::Tick() {
    const SpoofClock::time_point now = SpoofClock::now();
    if (restUntil_ && now >= *restUntil_) restUntil_.reset();
    if (report_.NextDue() && now >= *report_.NextDue()) report_.Tick(now, lines_);
    SayAll();
}

// Says once why it cannot listen, and stops trying.
void SpoofWatch::Deaf() {
    const int error = listener_->Error();
    const bool notAllowed = error == EPERM || error == EACCES;
    say_({notAllowed ? N_("%s: cannot watch for ARP spoofing without CAP_NET_RAW (%s); the "
                          "table is kept all the same")
                     : N_("%s: cannot watch for ARP spoofing: %s; the table is kept all the same"),
          {interfaceName_, std::strerror(error)}});
    listener_.reset();
}

void SpoofWatch::SayAll() {
    for (const Phrase& line : lines_) say_(line);
    lines_.clear();
}

}  // namespace wksbind::gateway
