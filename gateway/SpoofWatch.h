// --watch's ear for ARP spoofing: the listener on the kept interface and the
// report of the claims it hears, whose lines go to the journal. Without the
// right to listen (no CAP_NET_RAW, no AF_PACKET) it says so once and stays
// deaf: the table is kept all the same.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "gateway/ArpListener.h"
#include "gateway/SpoofReport.h"

namespace wksbind::gateway {

class SpoofWatch {
  public:
    using Say = std::function<void(const Phrase&)>;

    // `on` false: never listens (--no-spoof-report).
    SpoofWatch(const std::string& interfaceName, bool on, Say say);

    // The descriptor to wait on; -1 when not listening, or resting after a
    // read so that a flood is read in batches (see Due).
    int Fd() const;

    // Listens on the interface of `index` (0: it is gone).
    void Follow(int index);

    // Judges every packet waiting against the bound addresses.
    void Take(const BoundTable& bound);

    // When Tick is due: a claim may have stopped, or a rest ends; nothing
    // when neither can happen.
    std::optional<SpoofClock::time_point> Due() const;
    void Tick();

  private:
    void Deaf();
    void SayAll();

    const std::string interfaceName_;
    Say say_;
    std::optional<ArpListener> listener_;
    int tried_ = 0;  // the interface index last followed
    std::optional<SpoofClock::time_point> restUntil_;
    SpoofReport report_;
    std::vector<Phrase> lines_;
};

}  // namespace wksbind::gateway
