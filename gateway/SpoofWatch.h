// --watch's ear for ARP spoofing: the listener on the kept interface and the
// reports of the claims it hears, on bound addresses and on the gateway's own
// (every IPv4 address of the interface, with its MAC, read again whenever the
// interface changes), whose lines go to the journal; with --defend, the
// defence of the gateway's own addresses (Defence.h). Without the right to
// listen (no CAP_NET_RAW, no AF_PACKET) it says so once and stays deaf: the
// table is kept all the same.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gateway/ArpListener.h"
#include "gateway/Defence.h"
#include "gateway/Netlink.h"
#include "gateway/SpoofReport.h"

namespace wksbind::gateway {

class SpoofWatch {
  public:
    using Say = std::function<void(const Phrase&)>;

    // `on` false: never listens (--no-spoof-report). `defend`: --defend.
    SpoofWatch(const std::string& interfaceName, bool on, bool defend, Say say);

    // The descriptor to wait on; -1 when not listening, or resting after a
    // read so that a flood is read in batches (see Due).
    int Fd() const;

    // Listens on the interface of `index` (0: it is gone).
    void Follow(int index);

    // The interface's addresses or MAC may have changed: they are read again
    // before the next packet is judged.
    void InterfaceChanged() { ownRead_ = false; }

    // Judges every packet waiting against the bound addresses.
    void Take(const BoundTable& bound);

    // When Tick is due: a claim may have stopped, or a rest ends; nothing
    // when neither can happen.
    std::optional<SpoofClock::time_point> Due() const;
    void Tick();

  private:
    void Deaf();
    void SayAll();
    void ReadOwn();
    void SendFrames();

    const std::string interfaceName_;
    Say say_;
    std::optional<ArpListener> listener_;
    int tried_ = 0;  // the interface index last followed
    std::optional<SpoofClock::time_point> restUntil_;
    SpoofReport report_;
    SpoofReport ownReport_;
    std::optional<Defence> defence_;
    std::optional<NetlinkSocket> netlink_;  // for the interface's addresses
    BoundTable own_;                        // the gateway's own addresses, with its MAC
    bool ownRead_ = false;
    std::vector<Phrase> lines_;
    std::vector<Announcement> frames_;  // of the defence, to send
};

}  // namespace wksbind::gateway
