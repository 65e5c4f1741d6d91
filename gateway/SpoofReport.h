// What the journal learns of ARP packets that claim a bound address with
// another MAC: one line per sender and address at once, then at most one a
// minute while the claims go on, and one with the count once they stop; a
// sender that claims many bound addresses gets one line of its own instead,
// and so do the senders beyond the first few (a flood of made-up MACs).
// Time comes from the caller, so that the rules can be tried without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateway/NeighbourTable.h"
#include "gateway/Phrase.h"

namespace wksbind::gateway {

using SpoofClock = std::chrono::steady_clock;
using BoundTable = std::unordered_map<std::uint32_t, Mac>;

// What one ARP packet says of its sender.
struct ArpClaim {
    std::uint32_t ip;  // host order
    Mac mac;
};

enum class Verdict { NotBound, Rightful, Spoofed };

// A claim of an address that is not bound is none of ours; one of a bound
// address is rightful with the bound MAC and spoofed with any other.
Verdict Judge(const BoundTable& bound, const ArpClaim& claim);

// Quiet for this long, a claim has stopped; and a line about one sender and
// address follows the previous one after this long at the earliest.
constexpr std::chrono::seconds kClaimQuiet{60};
constexpr std::chrono::seconds kLineInterval{60};
// A sender claiming this many bound addresses is reported as one.
constexpr size_t kManyAddresses = 4;
// Senders beyond this many at a time are reported together.
constexpr size_t kSaidSenders = 16;

class SpoofReport {
  public:
    explicit SpoofReport(std::string interfaceName);

    // Takes one packet's claim, seen at `now`; adds the lines it calls for.
    void Take(const ArpClaim& claim, const BoundTable& bound, SpoofClock::time_point now,
              std::vector<Phrase>& lines);

    // Adds the lines of the claims that have stopped by `now`, and forgets them.
    void Tick(SpoofClock::time_point now, std::vector<Phrase>& lines);

    // When Tick may have a line to add (never before; possibly nothing then).
    std::optional<SpoofClock::time_point> NextDue() const { return nextDue_; }

  private:
    using TimePoint = SpoofClock::time_point;

    // The packets of one claim (or of one sender), and when they were said.
    struct Tally {
        std::uint64_t packets = 0;  // since the claim began; 0: none going on
        std::uint64_t unsaid = 0;   // since the last line
        TimePoint lastPacket, lastLine;
        bool said = false;
        Mac bound{};  // the MAC bound to the address claimed

        bool Count(TimePoint now);  // true when a line may follow now
        void Said(TimePoint now);
        bool Stopped(TimePoint now) const;
        bool Forgotten(TimePoint now) const;
    };
    struct Sender {
        Tally all;                                        // every claim of the sender
        std::unordered_map<std::uint32_t, Tally> claims;  // by the address claimed
        bool many = false;
        bool crowd = false;  // one of the senders reported together
    };

    void TakeInCrowd(TimePoint now, std::vector<Phrase>& lines);
    bool EndCrowd(TimePoint now, std::vector<Phrase>& lines);
    void TickSender(const Mac& mac, Sender& sender, TimePoint now, std::vector<Phrase>& lines);
    void Due(TimePoint when);
    Phrase Claimed(std::uint32_t ip, const Mac& by, const Tally& tally, bool stopped) const;
    Phrase Many(const Mac& by, const Sender& sender, bool stopped) const;
    Phrase Crowd(bool stopped) const;

    const std::string interfaceName_;
    std::unordered_map<std::uint64_t, Sender> senders_;  // by the sender's MAC
    size_t claimCount_ = 0;
    Tally crowd_;  // the packets of the senders reported together
    size_t crowdSenders_ = 0;
    std::optional<TimePoint> nextDue_;
};

}  // namespace wksbind::gateway
