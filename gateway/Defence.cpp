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

void PutIp(std::uint8_t* at, std::uint32_t ip) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(ip >> (24 - 8 * i));
}

}  // namespace

// Broadcast from `mac`; the ARP packet's sender and target are `ip`, the
// request's target MAC unknown (zero), the reply's `mac` again.
Announcement AnnouncementFrame(size_t number, std::uint32_t ip, const Mac& mac) {
    const bool reply = number % kRoundFrames == 1;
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

bool Defence::Claimed(std::uint32_t ip, const Mac& mac, TimePoint now, std::vector<Phrase>& lines) {
    Guard& guard = guards_[ip];
    guard.mac = mac;
    guard.lastClaim = now;
    if (guard.rounded && now - guard.lastRound < kRoundInterval) {
        guard.owed = true;
        return false;
    }
    Round(ip, guard, now, lines);
    return true;
}

void Defence::Round(std::uint32_t ip, Guard& guard, TimePoint now, std::vector<Phrase>& lines) {
    guard.rounded = true;
    guard.owed = false;
    guard.lastRound = now;
    guard.packets += kRoundFrames;
    guard.unsaid += kRoundFrames;
    if (guard.said && now - guard.lastLine < kLineInterval) return;
    lines.push_back(Line(ip, guard, false));
    guard.said = true;
    guard.lastLine = now;
    guard.unsaid = 0;
}

void Defence::Tick(TimePoint now, std::vector<std::uint32_t>& rounds, std::vector<Phrase>& lines) {
    for (auto held = guards_.begin(); held != guards_.end();) {
        Guard& guard = held->second;
        if (guard.owed && now >= guard.lastRound + kRoundInterval) {
            Round(held->first, guard, now, lines);
            rounds.push_back(held->first);
        }
        if (guard.packets > 0 && now - guard.lastClaim >= kClaimQuiet) {
            if (guard.unsaid > 0) {
                lines.push_back(Line(held->first, guard, true));
                guard.lastLine = now;
                guard.unsaid = 0;
            }
            guard.packets = 0;
        }
        const bool forgotten = guard.packets == 0 && now - guard.lastLine >= kLineInterval;
        held = forgotten ? guards_.erase(held) : std::next(held);
    }
}

std::optional<SpoofClock::time_point> Defence::NextDue() const {
    std::optional<TimePoint> due;
    const auto at = [&](TimePoint when) {
        if (!due || when < *due) due = when;
    };
    for (const auto& [ip, guard] : guards_) {
        if (guard.owed) at(guard.lastRound + kRoundInterval);
        if (guard.packets > 0) {
            at(guard.lastClaim + kClaimQuiet);
        } else {
            at(guard.lastLine + kLineInterval);  // forgotten then
        }
    }
    return due;
}

Phrase Defence::Line(std::uint32_t ip, const Guard& guard, bool stopped) const {
    std::vector<std::string> arguments = {interfaceName_, IpText(ip), MacText(guard.mac),
                                          std::to_string(guard.packets)};
    return {stopped ? N_("%s: defended %s as %s with gratuitous ARP, %s packets in all; the "
                         "claims have stopped")
                    : N_("%s: defending %s: announced it as %s with gratuitous ARP, %s packets "
                         "so far"),
            std::move(arguments)};
}

}  // namespace wksbind::gateway
