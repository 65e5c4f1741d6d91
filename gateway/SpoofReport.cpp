#include "gateway/SpoofReport.h"

#include <utility>

namespace wksbind::gateway {
namespace {

// Memory stays bounded whatever a flood of made-up senders claims: beyond
// this many claims held, new ones are not followed, and beyond this many
// senders, new ones are counted only by their packets.
constexpr size_t kMaxClaims = 4096;
constexpr size_t kMaxSenders = 1024;

std::uint64_t MacKey(const Mac& mac) {
    std::uint64_t key = 0;
    for (std::uint8_t byte : mac) key = key << 8 | byte;
    return key;
}

}  // namespace

Verdict Judge(const BoundTable& bound, const ArpClaim& claim) {
    const auto found = bound.find(claim.ip);
    if (found == bound.end()) return Verdict::NotBound;
    return found->second == claim.mac ? Verdict::Rightful : Verdict::Spoofed;
}

bool SpoofReport::Tally::Count(TimePoint now) {
    ++packets;
    ++unsaid;
    lastPacket = now;
    return !said || now - lastLine >= kLineInterval;
}

void SpoofReport::Tally::Said(TimePoint now) {
    said = true;
    lastLine = now;
    unsaid = 0;
}

bool SpoofReport::Tally::Stopped(TimePoint now) const {
    return packets > 0 && now - lastPacket >= kClaimQuiet;
}

bool SpoofReport::Tally::Forgotten(TimePoint now) const {
    return packets == 0 && (!said || now - lastLine >= kLineInterval);
}

SpoofReport::SpoofReport(std::string interfaceName) : interfaceName_(std::move(interfaceName)) {}

void SpoofReport::Take(const ArpClaim& claim, const BoundTable& bound, TimePoint now,
                       std::vector<Phrase>& lines) {
    if (Judge(bound, claim) != Verdict::Spoofed) return;
    auto sender = senders_.find(MacKey(claim.mac));
    if (sender == senders_.end() && senders_.size() < kMaxSenders) {
        sender = senders_.emplace(MacKey(claim.mac), Sender()).first;
        sender->second.crowd = senders_.size() - crowdSenders_ > kSaidSenders;
        if (sender->second.crowd) ++crowdSenders_;
    }
    if (sender == senders_.end() || sender->second.crowd) return TakeInCrowd(now, lines);
    Sender& by = sender->second;
    TickSender(claim.mac, by, now, lines);  // a claim that stopped before this one ends first
    by.all.Count(now);
    Due(now + kClaimQuiet);
    auto held = by.claims.find(claim.ip);
    if (held == by.claims.end()) {
        if (claimCount_ >= kMaxClaims) return;
        held = by.claims.emplace(claim.ip, Tally()).first;
        ++claimCount_;
    }
    Tally& tally = held->second;
    tally.bound = bound.at(claim.ip);
    const bool lineDue = tally.Count(now);
    if (by.many) return;
    if (by.claims.size() >= kManyAddresses) {
        by.many = true;
        lines.push_back(Many(claim.mac, by, false));
        by.all.Said(now);
    } else if (lineDue) {
        lines.push_back(Claimed(claim.ip, claim.mac, tally, false));
        tally.Said(now);
    }
}

// The senders beyond the first few: one line when they begin, one when the
// last of them has stopped.
void SpoofReport::TakeInCrowd(TimePoint now, std::vector<Phrase>& lines) {
    if (EndCrowd(now, lines)) {
        for (auto sender = senders_.begin(); sender != senders_.end();) {
            sender = sender->second.crowd ? senders_.erase(sender) : std::next(sender);
        }
    }
    const bool begins = crowd_.packets == 0;
    crowd_.Count(now);
    Due(now + kClaimQuiet);
    if (begins) {
        lines.push_back(Crowd(false));
        crowd_.Said(now);
    }
}

// True when the crowd has stopped by `now` (and said so).
bool SpoofReport::EndCrowd(TimePoint now, std::vector<Phrase>& lines) {
    if (!crowd_.Stopped(now)) return false;
    if (crowd_.unsaid > 0) {
        lines.push_back(Crowd(true));
        crowd_.Said(now);
    }
    crowd_.packets = 0;
    crowdSenders_ = 0;
    return true;
}

void SpoofReport::Tick(TimePoint now, std::vector<Phrase>& lines) {
    nextDue_.reset();
    const bool crowdEnded = EndCrowd(now, lines);
    if (crowd_.packets > 0) Due(crowd_.lastPacket + kClaimQuiet);
    for (auto sender = senders_.begin(); sender != senders_.end();) {
        if (sender->second.crowd) {
            sender = crowdEnded ? senders_.erase(sender) : std::next(sender);
            continue;
        }
        Mac mac;
        for (size_t i = 0; i < mac.size(); ++i) {
            mac[i] = static_cast<std::uint8_t>(sender->first >> (8 * (mac.size() - 1 - i)));
        }
        Sender& by = sender->second;
        TickSender(mac, by, now, lines);
        if (by.many) {
            Due(by.all.lastPacket + kClaimQuiet);  // its claims end together
        } else {
            for (const auto& [ip, tally] : by.claims) {
                if (tally.packets > 0) Due(tally.lastPacket + kClaimQuiet);
            }
        }
        if (by.claims.empty() && by.all.Forgotten(now)) {
            sender = senders_.erase(sender);
        } else {
            ++sender;
        }
    }
}

// Ends the sender's claims that stopped by `now`, each with its line when
// packets came after the last one.
void SpoofReport::TickSender(const Mac& mac, Sender& sender, TimePoint now,
                             std::vector<Phrase>& lines) {
    if (sender.many) {
        if (!sender.all.Stopped(now)) return;
        if (sender.all.unsaid > 0) {
            lines.push_back(Many(mac, sender, true));
            sender.all.Said(now);
        }
        claimCount_ -= sender.claims.size();
        sender.claims.clear();
        sender.many = false;
        sender.all.packets = 0;
        return;
    }
    for (auto held = sender.claims.begin(); held != sender.claims.end();) {
        Tally& tally = held->second;
        if (tally.Stopped(now)) {
            if (tally.unsaid > 0) {
                lines.push_back(Claimed(held->first, mac, tally, true));
                tally.Said(now);
            }
            tally.packets = 0;
        }
        if (tally.Forgotten(now)) {
            held = sender.claims.erase(held);
            --claimCount_;
        } else {
            ++held;
        }
    }
    if (sender.all.Stopped(now)) sender.all.packets = 0;
}

void SpoofReport::Due(TimePoint when) {
    if (!nextDue_ || when < *nextDue_) nextDue_ = when;
}

Phrase SpoofReport::Claimed(std::uint32_t ip, const Mac& by, const Tally& tally,
                            bool stopped) const {
    std::vector<std::string> arguments = {interfaceName_, IpText(ip), MacText(tally.bound),
                                          MacText(by)};
    if (!stopped && tally.packets == 1) {
        return {N_("%s: %s (bound to %s) claimed by %s, 1 packet"), std::move(arguments)};
    }
    arguments.push_back(std::to_string(tally.packets));
    return {stopped ? N_("%s: %s (bound to %s) claimed by %s, %s packets in all; it has stopped")
                    : N_("%s: %s (bound to %s) claimed by %s, %s packets"),
            std::move(arguments)};
}

Phrase SpoofReport::Crowd(bool stopped) const {
    if (!stopped) {
        return {N_("%s: more senders claim bound addresses; they are told together when they stop"),
                {interfaceName_}};
    }
    return {N_("%s: at least %s more senders claimed bound addresses, %s packets in all; they "
               "have stopped"),
            {interfaceName_, std::to_string(crowdSenders_), std::to_string(crowd_.packets)}};
}

Phrase SpoofReport::Many(const Mac& by, const Sender& sender, bool stopped) const {
    std::vector<std::string> arguments = {interfaceName_, MacText(by),
                                          std::to_string(sender.claims.size()),
                                          std::to_string(sender.all.packets)};
    return {stopped ? N_("%s: %s claimed %s bound addresses, %s packets in all; it has stopped")
                    : N_("%s: %s claims %s bound addresses, %s packets so far; the rest is told "
                         "when it stops"),
            std::move(arguments)};
}

}  // namespace wksbind::gateway
