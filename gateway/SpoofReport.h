// What the journal learns of ARP packets that claim a bound address, or one
// of the gateway's own, with another MAC: one line per sender and address at
// once, then at most one a minute while the claims go on, and one with the
// count once they stop; a sender that claims many addresses gets one line of
// its own instead, and so do the senders beyond the first few (a flood of
// made-up MACs). A sender is the ARP sender MAC with the frame's Ethernet
// source; a line names both when they differ (a forged sender). Time comes
// from the caller, so that the rules can be tried without waiting.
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
    Mac mac;           // the ARP sender MAC
    Mac source;        // the Ethernet frame's source
};

enum class Verdict { NotBound, Rightful, Spoofed, GatewaySpoofed };

// `own`: the gateway's own IPv4 addresses, each with the interface's MAC. A
// claim of one of them with another MAC spoofs the gateway; otherwise a
// claim of an address that is not bound is none of ours, and one of a bound
// address is rightful with the bound MAC and spoofed with any other.
Verdict Judge(const BoundTable& own, const BoundTable& bound, const ArpClaim& claim);

// Whose addresses a report tells of: its lines' words.
enum class Claimed { Bound, Own };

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
    struct Words;  // the patterns of a kind's lines

    explicit SpoofReport(std::string interfaceName, Claimed claimed = Claimed::Bound);

    // Takes one packet's claim, seen at `now`, against `bound` (for
    // Claimed::Own the gateway's own addresses); adds the lines it calls for.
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
        Mac mac, source;
        Tally all;                                        // every claim of the sender
        std::unordered_map<std::uint32_t, Tally> claims;  // by the address claimed
        bool many = false;
        bool crowd = false;  // one of the senders reported together
    };

    void TakeInCrowd(TimePoint now, std::vector<Phrase>& lines);
    bool EndCrowd(TimePoint now, std::vector<Phrase>& lines);
    struct SenderKey {
        std::uint64_t mac, source;
        bool operator==(const SenderKey& other) const {
            return mac == other.mac && source == other.source;
        }
    };
    struct SenderHash {
        size_t operator()(const SenderKey& key) const {
            return std::hash<std::uint64_t>()(key.mac * 0x9e3779b97f4a7c15 ^ key.source);
        }
    };
    void TickSender(Sender& sender, TimePoint now, std::vector<Phrase>& lines);
    void Due(TimePoint when);
    Phrase ClaimLine(std::uint32_t ip, const Sender& by, const Tally& tally, bool stopped) const;
    Phrase Many(const Sender& sender, bool stopped) const;
    Phrase Crowd(bool stopped) const;

    const std::string interfaceName_;
    const Words& words_;
    std::unordered_map<SenderKey, Sender, SenderHash> senders_;
    size_t claimCount_ = 0;
    Tally crowd_;  // the packets of the senders reported together
    size_t crowdSenders_ = 0;
    std::optional<TimePoint> nextDue_;
};

}  // namespace wksbind::gateway
