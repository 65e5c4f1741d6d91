/*
 * Answers claims on an address with ready-made ARP frames and journal lines, both appended to the
 * caller's vectors. One Guard per address holds the state: Claimed answers at once or marks a
 * frame as owed, Tick pays what is owed, ends quiet spells and drops idle guards, and NextDue
 * gives the earliest time Tick has work. Frames from either path go through Send, which keeps the
 * counts the lines quote.
 */
#include "gateway/Defence.h"

#include <linux/if_arp.h>
#include <linux/if_ether.h>

#include <algorithm>
#include <utility>

namespace wksbind::gateway {
namespace {

void PutWord(std::uint8_t* at, std::uint16_t word) {
    at[0] = static_cast<std::uint8_t>(word >> 8);
    at[1] = static_cast<std::uint8_t>(word);
}

// Highest byte first: 0xC0A80009 is written as 192, 168, 0, 9.
void PutIp(std::uint8_t* at, std::uint32_t ip) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(ip >> (24 - 8 * i));
}

}  // namespace

// Broadcast from `mac`; the ARP packet's sender and target are `ip`, the
// request's target MAC unknown (zero), the reply's `mac` again.
Announcement AnnouncementFrame(bool reply, std::uint32_t ip, const Mac& mac) {
    // Zeroed first: this leaves a request's target MAC at zero and pads the 42 bytes of headers
    // and ARP to 60.
    Announcement frame{};
    std::fill_n(frame.begin(), 6, 0xff);
    std::copy(mac.begin(), mac.end(), frame.begin() + 6);
    PutWord(&frame[12], ETH_P_ARP);
    std::uint8_t* arp = &frame[14];
    PutWord(arp, ARPHRD_ETHER);
    PutWord(arp + 2, ETH_P_IP);
    arp[4] = 6;
    arp[5] = 4;
    PutWord(arp + 6, reply ? ARPOP_REPLY : ARPOP_REQUEST);
    std::copy(mac.begin(), mac.end(), arp + 8);
    PutIp(arp + 14, ip);
    if (reply) std::copy(mac.begin(), mac.end(), arp + 18);
    PutIp(arp + 24, ip);
    return frame;
}

Defence::Defence(std::string interfaceName) : interfaceName_(std::move(interfaceName)) {}

void Defence::Claimed(std::uint32_t ip, const Mac& mac, TimePoint now,
                      std::vector<Announcement>& frames, std::vector<Phrase>& lines) {
    Guard& guard = guards_[ip];
    guard.mac = mac;
    guard.lastClaim = now;
    // A new guard's lastFrame is unset, hence the test of sent. All claims within the interval
    // share one owed frame.
    if (guard.sent > 0 && now - guard.lastFrame < kFrameInterval) {
        guard.owed = true;
        return;
    }
    Send(ip, guard, now, frames, lines);
}

void Defence::Send(std::uint32_t ip, Guard& guard, TimePoint now, std::vector<Announcement>& frames,
                   std::vector<Phrase>& lines) {
    // Even counts give a request, odd ones a reply, so the first frame is a request.
    frames.push_back(AnnouncementFrame(guard.sent % 2 == 1, ip, guard.mac));
    ++guard.sent;
    guard.owed = false;
    guard.lastFrame = now;
    ++guard.packets;
    ++guard.unsaid;
    // The frame is already counted in packets and unsaid, so one passed over here still shows in a
    // later line.
    if (guard.said && now - guard.lastLine < kLineInterval) return;
    lines.push_back(Line(ip, guard, false));
    guard.said = true;
    guard.lastLine = now;
    guard.unsaid = 0;
}

void Defence::Tick(TimePoint now, std::vector<Announcement>& frames, std::vector<Phrase>& lines) {
    for (auto held = guards_.begin(); held != guards_.end();) {
        Guard& guard = held->second;
        if (guard.owed && now >= guard.lastFrame + kFrameInterval) {
            Send(held->first, guard, now, frames, lines);
        }
        // Measured from the last claim, not the last frame. A closing line is due only if frames
        // went out since the last line.
        if (guard.packets > 0 && now - guard.lastClaim >= kClaimQuiet) {
            if (guard.unsaid > 0) {
                lines.push_back(Line(held->first, guard, true));
                guard.lastLine = now;
                guard.unsaid = 0;
            }
            guard.packets = 0;
        }
        // The guard outlives its spell so that claims resuming soon after a line still find said
        // and lastLine, and stay under the line limit.
        const bool forgotten = guard.packets == 0 && now - guard.lastLine >= kLineInterval;
        held = forgotten ? guards_.erase(held) : std::next(held);
    }
}

std::optional<SpoofClock::time_point> Defence::NextDue() const {
    std::optional<TimePoint> due;
    const auto at = [&](TimePoint when) {
        if (!due || when < *due) due = when;
    };
    // Must match the conditions in Tick, or a caller sleeping until this time would wake too late.
    for (const auto& [ip, guard] : guards_) {
        if (guard.owed) at(guard.lastFrame + kFrameInterval);
        if (guard.packets > 0) {
            at(guard.lastClaim + kClaimQuiet);
        } else {
            at(guard.lastLine + kLineInterval);  // forgotten then
        }
    }
    return due;
}

// The first line names no count; a later one comes only after more frames,
// so that its count is at least 2.
Phrase Defence::Line(std::uint32_t ip, const Guard& guard, bool stopped) const {
    std::vector<std::string> arguments = {interfaceName_, IpText(ip), MacText(guard.mac)};
    if (!stopped && !guard.said) {
        return {N_("%s: defending %s: announced it as %s with gratuitous ARP"),
                std::move(arguments)};
    }
    arguments.push_back(std::to_string(guard.packets));
    return {stopped ? N_("%s: defended %s as %s with gratuitous ARP, %s packets in all; the "
                         "claims have stopped")
                    : N_("%s: defending %s: announced it as %s with gratuitous ARP, %s packets "
                         "so far"),
            std::move(arguments)};
}

}  // namespace wksbind::gateway
