#include "gateway/SpoofWatch.h"

#include <errno.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>

namespace wksbind::gateway {
namespace {

// After a read the socket is left alone this long: under a flood each wake
// then takes a batch instead of one packet, and the socket's queue holds
// what comes meanwhile.
constexpr std::chrono::milliseconds kRest{20};

}  // namespace

SpoofWatch::SpoofWatch(const std::string& interfaceName, bool on, bool defend, Say say)
    : interfaceName_(interfaceName),
      say_(std::move(say)),
      report_(interfaceName),
      ownReport_(interfaceName, Claimed::Own) {
    if (!on) return;
    if (defend) defence_.emplace(interfaceName);
    listener_.emplace();
    if (listener_->Error() != 0) Deaf();
}

int SpoofWatch::Fd() const {
    return listener_ && !restUntil_ ? listener_->Fd() : -1;
}

std::optional<SpoofClock::time_point> SpoofWatch::Due() const {
    std::optional<SpoofClock::time_point> due;
    for (const std::optional<SpoofClock::time_point>& when :
         {report_.NextDue(), ownReport_.NextDue(),
          defence_ ? defence_->NextDue() : std::optional<SpoofClock::time_point>(), restUntil_}) {
        if (when && (!due || *when < *due)) due = when;
    }
    return due;
}

void SpoofWatch::Follow(int index) {
    if (!listener_ || index == tried_) return;
    tried_ = index;
    ownRead_ = false;
    if (listener_->Follow(index)) return;
    // Gone again before it was bound: the next index the watcher finds is tried.
    if (listener_->Error() != ENODEV) Deaf();
}

void SpoofWatch::Take(const BoundTable& bound) {
    if (!listener_) return;
    const SpoofClock::time_point now = SpoofClock::now();  // one reading for what waits
    if (!ownRead_) ReadOwn();
    listener_->Read([&](const ArpClaim& claim) {
        switch (Judge(own_, bound, claim)) {
            case Verdict::Spoofed:
                return report_.Take(claim, bound, now, lines_);
            case Verdict::GatewaySpoofed:
                ownReport_.Take(claim, own_, now, lines_);
                if (defence_) defence_->Claimed(claim.ip, own_.at(claim.ip), now, frames_, lines_);
                return;
            case Verdict::NotBound:
            case Verdict::Rightful:
                return;
        }
    });
    SendFrames();
    restUntil_ = now + kRest;
    SayAll();
}

void SpoofWatch::Tick() {
    const SpoofClock::time_point now = SpoofClock::now();
    if (restUntil_ && now >= *restUntil_) restUntil_.reset();
    if (report_.NextDue() && now >= *report_.NextDue()) report_.Tick(now, lines_);
    if (ownReport_.NextDue() && now >= *ownReport_.NextDue()) ownReport_.Tick(now, lines_);
    if (defence_ && defence_->NextDue() && now >= *defence_->NextDue()) {
        defence_->Tick(now, frames_, lines_);
        SendFrames();
    }
    SayAll();
}

// The interface's IPv4 addresses, each with its MAC; none when they cannot
// be read (the interface gone meanwhile): then no claim is the gateway's.
void SpoofWatch::ReadOwn() {
    own_.clear();
    ownRead_ = true;
    if (tried_ == 0) return;
    ifreq request{};
    interfaceName_.copy(request.ifr_name, IFNAMSIZ - 1);
    if (ioctl(listener_->Fd(), SIOCGIFHWADDR, &request) != 0) return;
    Mac mac;
    std::memcpy(mac.data(), request.ifr_hwaddr.sa_data, mac.size());
    try {
        if (!netlink_) netlink_.emplace();
        for (const Subnet& subnet : SubnetsOf(*netlink_, tried_)) own_[subnet.address] = mac;
    } catch (const std::exception&) {
        own_.clear();
        netlink_.reset();  // a fresh socket next time
    }
}

// The defence's frames, each at once.
void SpoofWatch::SendFrames() {
    for (const Announcement& frame : frames_) {
        if (listener_) listener_->Send(frame.data(), frame.size());  // gone when deaf
    }
    frames_.clear();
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
