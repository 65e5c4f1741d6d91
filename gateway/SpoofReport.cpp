/*
 * Turns a stream of ARP claims into a limited number of lines for the journal. Take counts a
 * spoofing packet under its sender and address, or under one shared tally for the crowd of senders
 * beyond the first few; Tick ends what has gone quiet and works out when it is next needed. A
 * tally's packets run from the start of a claim to its end, while unsaid tells whether a closing
 * line would add anything. claimCount_ is the number of claims held by all senders together, so it
 * must change with each insertion and removal.
 */
#include "gateway/SpoofReport.h"

#include <utility>

namespace wksbind::gateway {
namespace {

// Memory stays bounded whatever a flood of made-up senders claims: beyond
// this many claims held, new ones are not followed, and beyond this many
// senders, new ones are counted only by their packets.
constexpr size_t kMaxClaims = 4096;
constexpr size_t kMaxSenders = 1024;

// Packs the bytes with the first one highest: 02:00:00:00:00:01 becomes 0x020000000001.
std::uint64_t MacKey(const Mac& mac) {
    std::uint64_t key = 0;
    for (std::uint8_t byte : mac) key = key << 8 | byte;
    return key;
}

// An address missing from the table is no spoof, so once this is true the address can be looked up
// with at().
bool Spoofs(const BoundTable& bound, const ArpClaim& claim) {
    const auto found = bound.find(claim.ip);
    return found != bound.end() && found->second != claim.mac;
}

}  // namespace

// The words of one kind of report; each "forged" one names the Ethernet
// source after the sender.
struct SpoofReport::Words {
    const char* one;      // interface, address, its MAC, sender[, source]
    const char* some;     // ... and the packets
    const char* stopped;  // ... and the packets in all
    const char* forgedOne;
    const char* forgedSome;
    const char* forgedStopped;
    const char* many;  // interface, sender[, source], addresses, packets
    const char* manyStopped;
    const char* forgedMany;
    const char* forgedManyStopped;
    const char* crowd;         // interface
    const char* crowdStopped;  // interface, senders, packets
};

namespace {

// Filled by position: the strings must keep the field order of Words, and each needs as many "%s"
// as its builder pushes arguments, for example five in forgedOne: interface, address, bound MAC,
// sender and source.
const SpoofReport::Words kBoundWords = {
    N_("%s: %s (bound to %s) claimed by %s, 1 packet"),
    N_("%s: %s (bound to %s) claimed by %s, %s packets"),
    N_("%s: %s (bound to %s) claimed by %s, %s packets in all; it has stopped"),
    N_("%s: %s (bound to %s) claimed by %s in frames from %s, 1 packet"),
    N_("%s: %s (bound to %s) claimed by %s in frames from %s, %s packets"),
    N_("%s: %s (bound to %s) claimed by %s in frames from %s, %s packets in all; it has stopped"),
    N_("%s: %s claims %s bound addresses, %s packets so far; the rest is told when it stops"),
    N_("%s: %s claimed %s bound addresses, %s packets in all; it has stopped"),
    N_("%s: %s in frames from %s claims %s bound addresses, %s packets so far; the rest is told "
       "when it stops"),
    N_("%s: %s in frames from %s claimed %s bound addresses, %s packets in all; it has stopped"),
    N_("%s: more senders claim bound addresses; they are told together when they stop"),
    N_("%s: at least %s more senders claimed bound addresses, %s packets in all; they have "
       "stopped"),
};

const SpoofReport::Words kOwnWords = {
    N_("%s: %s (the gateway's own, %s) claimed by %s, 1 packet"),
    N_("%s: %s (the gateway's own, %s) claimed by %s, %s packets"),
    N_("%s: %s (the gateway's own, %s) claimed by %s, %s packets in all; it has stopped"),
    N_("%s: %s (the gateway's own, %s) claimed by %s in frames from %s, 1 packet"),
    N_("%s: %s (the gateway's own, %s) claimed by %s in frames from %s, %s packets"),
    N_("%s: %s (the gateway's own, %s) claimed by %s in frames from %s, %s packets in all; it "
       "has stopped"),
    N_("%s: %s claims %s of the gateway's own addresses, %s packets so far; the rest is told "
       "when it stops"),
    N_("%s: %s claimed %s of the gateway's own addresses, %s packets in all; it has stopped"),
    N_("%s: %s in frames from %s claims %s of the gateway's own addresses, %s packets so far; "
       "the rest is told when it stops"),
    N_("%s: %s in frames from %s claimed %s of the gateway's own addresses, %s packets in all; "
       "it has stopped"),
    N_("%s: more senders claim the gateway's own addresses; they are told together when they "
       "stop"),
    N_("%s: at least %s more senders claimed the gateway's own addresses, %s packets in all; "
       "they have stopped"),
};

}  // namespace

// The gateway's own addresses are looked up first, so an address in both tables is judged by `own`
// alone.
Verdict Judge(const BoundTable& own, const BoundTable& bound, const ArpClaim& claim) {
    if (own.count(claim.ip) != 0) {
        return Spoofs(own, claim) ? Verdict::GatewaySpoofed : Verdict::Rightful;
    }
    const auto found = bound.find(claim.ip);
    if (found == bound.end()) return Verdict::NotBound;
    return found->second == claim.mac ? Verdict::Rightful : Verdict::Spoofed;
}

// With packets at 0, 10, 59 and 60 s, the first and the last may have a line, and the last one
// tells of 4 packets.
bool SpoofReport::Tally::Count(TimePoint now) {
    ++packets;
    ++unsaid;
    lastPacket = now;
    return !said || now - lastLine >= kLineInterval;
}

// Leaves packets alone, as lines give the running total and not what came since the last one.
void SpoofReport::Tally::Said(TimePoint now) {
    said = true;
    lastLine = now;
    unsaid = 0;
}

bool SpoofReport::Tally::Stopped(TimePoint now) const {
    return packets > 0 && now - lastPacket >= kClaimQuiet;
}

// An ended claim is remembered until a minute after its last line, so that one which soon starts
// again does not get a line early. Packets at 0 and 10 s close with a line at 70, and the tally
// may go from 130 on.
bool SpoofReport::Tally::Forgotten(TimePoint now) const {
    return packets == 0 && (!said || now - lastLine >= kLineInterval);
}

SpoofReport::SpoofReport(std::string interfaceName, Claimed claimed)
    : interfaceName_(std::move(interfaceName)),
      words_(claimed == Claimed::Own ? kOwnWords : kBoundWords) {}

void SpoofReport::Take(const ArpClaim& claim, const BoundTable& bound, TimePoint now,
                       std::vector<Phrase>& lines) {
    if (!Spoofs(bound, claim)) return;
    const SenderKey key = {MacKey(claim.mac), MacKey(claim.source)};
    auto sender = senders_.find(key);
    if (sender == senders_.end() && senders_.size() < kMaxSenders) {
        sender = senders_.emplace(key, Sender()).first;
        sender->second.mac = claim.mac;
        sender->second.source = claim.source;
        // The size already includes the new sender. With 16 senders reported singly the next makes
        // 17 and joins the crowd; once one of the 16 is erased, a newcomer makes 16 again and gets
        // lines of its own.
        sender->second.crowd = senders_.size() - crowdSenders_ > kSaidSenders;
        if (sender->second.crowd) ++crowdSenders_;
    }
    // A sender that found the table full has no entry and adds only its packets to the crowd,
    // hence the "at least" in the crowd's closing line.
    if (sender == senders_.end() || sender->second.crowd) return TakeInCrowd(now, lines);
    Sender& by = sender->second;
    // Has to run before Count, which moves lastPacket to now and would hide the quiet gap: after a
    // lone packet at 0 s, one at 75 s begins a new claim.
    TickSender(by, now, lines);  // a claim that stopped before this one ends first
    by.all.Count(now);
    Due(now + kClaimQuiet);
    auto held = by.claims.find(claim.ip);
    if (held == by.claims.end()) {
        // The limit is shared by all senders. Past it the packet is still in the sender's total,
        // but its address gets no tally and no line.
        if (claimCount_ >= kMaxClaims) return;
        held = by.claims.emplace(claim.ip, Tally()).first;
        ++claimCount_;
    }
    Tally& tally = held->second;
    // Kept in the tally because the closing line is written without the table at hand.
    tally.bound = bound.at(claim.ip);
    const bool lineDue = tally.Count(now);
    if (by.many) return;
    // With a limit of 4, three addresses get a line each, and the fourth brings the sender's joint
    // line in place of its own. Claims that ended but are not yet forgotten count too.
    if (by.claims.size() >= kManyAddresses) {
        by.many = true;
        lines.push_back(Many(by, false));
        by.all.Said(now);
    } else if (lineDue) {
        lines.push_back(ClaimLine(claim.ip, by, tally, false));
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
    // Must be read before Count raises packets; only the first packet of a crowd brings a line,
    // however long the crowd lasts.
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
    // A crowd of a single packet was told in full by its opening line and ends silently.
    if (crowd_.unsaid > 0) {
        lines.push_back(Crowd(true));
        crowd_.Said(now);
    }
    crowd_.packets = 0;
    // After this the caller must erase the crowd's entries from senders_, since Take subtracts
    // this count from the map's size to find the senders reported singly.
    crowdSenders_ = 0;
    return true;
}

void SpoofReport::Tick(TimePoint now, std::vector<Phrase>& lines) {
    // Due only ever moves the time earlier, so it is cleared here and built again from the claims
    // still going on.
    nextDue_.reset();
    const bool crowdEnded = EndCrowd(now, lines);
    if (crowd_.packets > 0) Due(crowd_.lastPacket + kClaimQuiet);
    for (auto sender = senders_.begin(); sender != senders_.end();) {
        // Crowd entries hold no claims, as Take turns away before adding one, so erasing them
        // leaves claimCount_ right.
        if (sender->second.crowd) {
            sender = crowdEnded ? senders_.erase(sender) : std::next(sender);
            continue;
        }
        Sender& by = sender->second;
        TickSender(by, now, lines);
        if (by.many) {
            Due(by.all.lastPacket + kClaimQuiet);  // its claims end together
        } else {
            for (const auto& [ip, tally] : by.claims) {
                if (tally.packets > 0) Due(tally.lastPacket + kClaimQuiet);
            }
        }
        // A sender whose joint line has just closed stays for another minute, and holds one of the
        // places for senders reported singly meanwhile.
        if (by.claims.empty() && by.all.Forgotten(now)) {
            sender = senders_.erase(sender);
        } else {
            ++sender;
        }
    }
}

// Ends the sender's claims that stopped by `now`, each with its line when
// packets came after the last one.
void SpoofReport::TickSender(Sender& sender, TimePoint now, std::vector<Phrase>& lines) {
    // Here the quiet time is measured over the whole sender: a packet for one address keeps all
    // its claims going.
    if (sender.many) {
        if (!sender.all.Stopped(now)) return;
        if (sender.all.unsaid > 0) {
            lines.push_back(Many(sender, true));
            sender.all.Said(now);
        }
        // Has to come before clear(), which would make the size 0.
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
                lines.push_back(ClaimLine(held->first, sender, tally, true));
                tally.Said(now);
            }
            // Zeroed only after the line, which prints the count, and before Forgotten, which
            // wants it at 0.
            tally.packets = 0;
        }
        if (tally.Forgotten(now)) {
            held = sender.claims.erase(held);
            --claimCount_;
        } else {
            ++held;
        }
    }
    // No line is due here, as the addresses had their own; a later joint line then counts from the
    // sender's next packet.
    if (sender.all.Stopped(now)) sender.all.packets = 0;
}

// Keeps the earliest time asked for. Later packets do not push it back, so a Tick may find nothing
// to end.
void SpoofReport::Due(TimePoint when) {
    if (!nextDue_ || when < *nextDue_) nextDue_ = when;
}

Phrase SpoofReport::ClaimLine(std::uint32_t ip, const Sender& by, const Tally& tally,
                              bool stopped) const {
    const bool forged = by.source != by.mac;
    std::vector<std::string> arguments = {interfaceName_, IpText(ip), MacText(tally.bound),
                                          MacText(by.mac)};
    if (forged) arguments.push_back(MacText(by.source));
    // This pattern has its "1 packet" in words, so it must return before the count is pushed.
    if (!stopped && tally.packets == 1) {
        return {forged ? words_.forgedOne : words_.one, std::move(arguments)};
    }
    arguments.push_back(std::to_string(tally.packets));
    if (stopped) return {forged ? words_.forgedStopped : words_.stopped, std::move(arguments)};
    return {forged ? words_.forgedSome : words_.some, std::move(arguments)};
}

Phrase SpoofReport::Crowd(bool stopped) const {
    if (!stopped) return {words_.crowd, {interfaceName_}};
    return {words_.crowdStopped,
            {interfaceName_, std::to_string(crowdSenders_), std::to_string(crowd_.packets)}};
}

Phrase SpoofReport::Many(const Sender& sender, bool stopped) const {
    const bool forged = sender.source != sender.mac;
    std::vector<std::string> arguments = {interfaceName_, MacText(sender.mac)};
    if (forged) arguments.push_back(MacText(sender.source));
    // Counts the claims still held, so the closing line has to be built before TickSender clears
    // them.
    arguments.push_back(std::to_string(sender.claims.size()));
    arguments.push_back(std::to_string(sender.all.packets));
    if (forged) {
        return {stopped ? words_.forgedManyStopped : words_.forgedMany, std::move(arguments)};
    }
    return {stopped ? words_.manyStopped : words_.many, std::move(arguments)};
}

}  // namespace wksbind::gateway
