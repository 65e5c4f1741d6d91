// --defend: after a claim of one of the gateway's own addresses with another
// MAC, the gateway announces the true binding, gratuitous ARP from the
// interface's own MAC, so that workstations that took the false MAC learn the
// right one again. It answers claims only: nothing on a timer of its own,
// nothing for an ordinary request, nothing for workstations' addresses. A
// frame goes at once, and an address gets at most one frame every
// kFrameInterval however many claims come; a claim within the interval is
// answered once the interval ends. The journal hears of it under
// the spoof report's rules (SpoofReport.h): a line at once, at most one a
// minute while the claims go on, one with the count once they stop. Time
// comes from the caller, so that the rules can be tried without waiting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gateway/SpoofReport.h"

namespace wksbind::gateway {

// The frames of an address take turns: an ARP announcement (a request for
// the address itself, RFC 5227), then a gratuitous reply, both broadcast.
// Linux takes either at once, even within its locktime. At most 16 a second.
constexpr std::chrono::microseconds kFrameInterval{62500};

// Ethernet's shortest frame (without its check sequence).
constexpr size_t kAnnouncementSize = 60;
using Announcement = std::array<std::uint8_t, kAnnouncementSize>;

// The announcement of `ip` at `mac`: as a request, or as a gratuitous reply.
Announcement AnnouncementFrame(bool reply, std::uint32_t ip, const Mac& mac);

class Defence {
  public:
    explicit Defence(std::string interfaceName);

    // A claim of the gateway's own `ip`, whose true MAC is `mac`, heard at
    // `now`: adds the frame due at once, if any, to `frames` (the caller
    // sends them), and the lines it calls for.
    void Claimed(std::uint32_t ip, const Mac& mac, SpoofClock::time_point now,
                 std::vector<Announcement>& frames, std::vector<Phrase>& lines);

    // Adds the frames that came due by `now` to `frames`, and the lines of
    // the defences that stopped.
    void Tick(SpoofClock::time_point now, std::vector<Announcement>& frames,
              std::vector<Phrase>& lines);

    // When Tick may have a frame or a line (never before; possibly nothing then).
    std::optional<SpoofClock::time_point> NextDue() const;

  private:
    using TimePoint = SpoofClock::time_point;

    struct Guard {
        Mac mac{};
        std::uint64_t packets = 0;  // since the claims began; 0: none going on
        std::uint64_t unsaid = 0;   // since the last line
        std::uint64_t sent = 0;     // ever: the next frame's turn
        TimePoint lastClaim, lastFrame, lastLine;
        bool said = false;
        bool owed = false;  // a claim came within the interval
    };

    void Send(std::uint32_t ip, Guard& guard, TimePoint now, std::vector<Announcement>& frames,
              std::vector<Phrase>& lines);
    Phrase Line(std::uint32_t ip, const Guard& guard, bool stopped) const;

    const std::string interfaceName_;
    std::unordered_map<std::uint32_t, Guard> guards_;  // by address: only the gateway's own
};

}  // namespace wksbind::gateway
