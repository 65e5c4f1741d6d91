// What --watch tells of ARP that claims a bound address or one of the
// gateway's own: which claims are spoofed, and how many lines a run of them
// makes over time (the clock is the test's); what --defend sends for them.
// Also the ARP frames' bytes as the listener reads them and --defend sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cli/GatewayKeeper.h"
#include "gateway/ArpListener.h"
#include "gateway/Defence.h"
#include "gateway/SpoofReport.h"
#include "logic/Utf.h"

namespace wksbind::gateway {
namespace {

using std::chrono::milliseconds;

// The octets go in from the top byte down, so Lan(15) is 0xC0A8000F, 192.168.0.15. The unsigned
// literals keep 192 << 24 from overflowing a signed int. `last` has to stay below 256, or it
// spills into the third octet.
std::uint32_t Lan(unsigned last) {
    return 192u << 24 | 168u << 16 | last;
}

// The two MACs differ in the lowest bit of the last byte, 0x5e against 0x5f, so a comparison that
// skipped any part of that byte would take one host for the other.
constexpr Mac kBound15 = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
constexpr Mac kBound16 = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5f};

// The first byte 0x02 marks a locally administered unicast address, and the second keeps these
// MACs apart from the bound ones and from the gateway's. `last` tells one sender from another:
// Attacker(2) shows in the lines as 02:bb:00:00:00:02.
Mac Attacker(std::uint8_t last) {
    return {0x02, 0xbb, 0x00, 0x00, 0x00, last};
}

// Besides .15 and .16, ten addresses are bound for the tests of one sender claiming many. Their
// MACs end in the address's last octet, so .20 is bound to 00:1a:2b:00:00:14. Neither .77 nor the
// gateway's addresses are here; the tests rely on .77 staying unbound.
BoundTable Bound() {
    BoundTable bound = {{Lan(15), kBound15}, {Lan(16), kBound16}};
    for (unsigned last = 20; last < 30; ++last) {
        bound[Lan(last)] = {0x00, 0x1a, 0x2b, 0x00, 0x00, static_cast<std::uint8_t>(last)};
    }
    return bound;
}

constexpr Mac kGatewayMac = {0x02, 0x66, 0x00, 0x00, 0x00, 0xfe};

// The gateway's own addresses: .254 and one on another subnet.
BoundTable Own() {
    return {{Lan(254), kGatewayMac}, {10u << 24 | 1, kGatewayMac}};
}

TEST(Judge, TellsRightfulSpoofedAndUnboundClaims) {
    BoundTable bound = Bound();
    bound[Lan(254)] = kBound15;  // the gateway's own address in the file as well
    // The gateway's own table is asked before the bindings. With .254 in both tables, a claim of
    // it by kBound15 is still GatewaySpoofed, though the file binds that very MAC to it. The
    // one-bit case ends in 0x5c where the bound MAC ends in 0x5e. Knowing a MAC from elsewhere
    // does not help a claim: kBound16 on .15 is Spoofed, and the gateway's MAC on .77 is merely
    // NotBound.
    const struct {
        const char* what;
        std::uint32_t ip;
        Mac mac;
        Verdict verdict;
    } cases[] = {
        {"bound, the bound MAC", Lan(15), kBound15, Verdict::Rightful},
        {"bound, another MAC", Lan(15), Attacker(2), Verdict::Spoofed},
        {"bound, the MAC bound to another address", Lan(15), kBound16, Verdict::Spoofed},
        {"bound, one bit of the MAC off",
         Lan(15),
         {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5c},
         Verdict::Spoofed},
        {"unbound, any MAC", Lan(77), Attacker(2), Verdict::NotBound},
        {"unbound, a bound MAC", Lan(77), kBound15, Verdict::NotBound},
        {"no address (a probe)", 0, Attacker(2), Verdict::NotBound},
        {"the gateway's, its MAC", Lan(254), kGatewayMac, Verdict::Rightful},
        {"the gateway's, another MAC", Lan(254), Attacker(2), Verdict::GatewaySpoofed},
        {"the gateway's, the MAC the file binds to it", Lan(254), kBound15,
         Verdict::GatewaySpoofed},
        {"the gateway's on another subnet", 10u << 24 | 1, Attacker(2), Verdict::GatewaySpoofed},
        {"the gateway's MAC for a bound address", Lan(15), kGatewayMac, Verdict::Spoofed},
        {"the gateway's MAC for an unbound address", Lan(77), kGatewayMac, Verdict::NotBound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The ARP sender and the Ethernet source are the same MAC here, so the verdicts rest on
        // the address and the sender alone.
        EXPECT_EQ(Judge(Own(), bound, {c.ip, c.mac, c.mac}), c.verdict);
    }
    // With no own addresses the binding of .254 to kBound15 decides, so the same claim that was
    // GatewaySpoofed above becomes an ordinary Spoofed.
    EXPECT_EQ(Judge({}, bound, {Lan(254), Attacker(2), Attacker(2)}), Verdict::Spoofed)
        << "an address the gateway no longer holds is judged as the file binds it";
}

// `count` packets claiming `ip` with `mac`, the first at `at` seconds, then
// one every `every` seconds.
struct Burst {
    // Packet i comes at `at` + i * `every` seconds, so the last one is at `at` + (`count` - 1) *
    // `every`. The expected end times in the tables are built on that, and `every` has no effect
    // when `count` is 1.
    double at;
    int count;
    double every;
    std::uint32_t ip;
    Mac mac;
    std::optional<Mac> source = std::nullopt;  // the frame's, when not `mac`
};

// Plays the bursts in time order as the watcher would (Tick when it is due),
// then `after` seconds of quiet; each line as "SECOND: text".
std::vector<std::string> Play(const std::vector<Burst>& bursts, double after = 300,
                              Claimed claimed = Claimed::Bound) {
    struct Packet {
        milliseconds at;
        ArpClaim claim;
    };
    // The bursts are first flattened into single packets with their own times, because bursts may
    // overlap while the report has to be fed in the order of its clock.
    std::vector<Packet> packets;
    for (const Burst& burst : bursts) {
        for (int i = 0; i < burst.count; ++i) {
            // Rounding to the nearest millisecond, rather than cutting off, keeps a product such
            // as 3 * 0.1 * 1000 from landing a millisecond early when the floating-point result
            // falls just short.
            const auto at = milliseconds(std::llround((burst.at + i * burst.every) * 1000));
            packets.push_back({at, {burst.ip, burst.mac, burst.source.value_or(burst.mac)}});
        }
    }
    // The sort has to be stable: packets of the same instant keep the order of their bursts. Where
    // several addresses or senders are claimed at second 0, that order settles which of them get a
    // line of their own and which fall to the summary.
    std::stable_sort(packets.begin(), packets.end(),
                     [](const Packet& a, const Packet& b) { return a.at < b.at; });
    const SpoofClock::time_point start{};
    SpoofReport report("br-lan", claimed);
    // The report is told the kind of claim, and the table has to match it: the gateway's own
    // addresses for Claimed::Own, the bindings otherwise. The MAC in brackets in a line is the one
    // this table holds.
    const BoundTable bound = claimed == Claimed::Own ? Own() : Bound();
    std::vector<std::string> shown;
    std::vector<Phrase> lines;
    // Empties `lines` after each call, since the report appends to it; a line left behind would be
    // shown again at a later time.
    const auto say = [&](SpoofClock::time_point now) {
        for (const Phrase& line : lines) {
            // The cast cuts off the fraction. A flood whose last packet is at 149.9 s ends at
            // 209.9 s and is shown as "209".
            const auto second = std::chrono::duration_cast<std::chrono::seconds>(now - start);
            shown.push_back(std::to_string(second.count()) + ": " + Utf16ToUtf8(cli::Shown(line)));
        }
        lines.clear();
    };
    // Ticks at the very time the report asked for, not at `until`, so the lines carry the time
    // they fell due. NextDue is read afresh on each round because a Tick can settle one claim and
    // leave another waiting. The loop ends only if Tick moves the due time on or clears it. A time
    // equal to `until` is included, so a tick comes before a packet of the same instant.
    const auto tickUntil = [&](SpoofClock::time_point until) {
        while (report.NextDue() && *report.NextDue() <= until) {
            const SpoofClock::time_point due = *report.NextDue();
            report.Tick(due, lines);
            say(due);
        }
    };
    for (const Packet& packet : packets) {
        // What is due goes before the packet. With packets at 0 and 61 s the first claim has to
        // end at 60 s; if the packet were taken first, it could be counted into a claim that
        // should be over.
        tickUntil(start + packet.at);
        report.Take(packet.claim, bound, start + packet.at, lines);
        say(start + packet.at);
    }
    // The quiet is counted from the last packet, or from the start when there is none. It has to
    // exceed the minute after which a claim counts as stopped, or the closing lines would be
    // missing; the default of 300 s leaves room for that.
    const SpoofClock::time_point end = start +
                                       (packets.empty() ? milliseconds(0) : packets.back().at) +
                                       milliseconds(std::llround(after * 1000));
    tickUntil(end);
    return shown;
}

// The opening shared by the expected lines about .15; the sender's MAC and the count are added to
// it in the tables.
const std::string kClaim15 = "br-lan: 192.168.0.15 (bound to 00:1a:2b:3c:4d:5e) claimed by ";

TEST(SpoofReport, SaysEachClaimAtOnceThenAtMostOnceAMinuteThenWhenItStops) {
    // A closing line comes 60 s after the last packet, and only when there are packets not yet
    // told. 37 packets from 5 s end at 41 s, so the line falls at 101 s. One packet was told in
    // full at once, so nothing follows it. At 59 s apart the third packet, at 118 s, brings the
    // count to 3 and leaves nothing to close with.
    const struct {
        const char* what;
        // In the flood a packet comes each 0.1 s from 0, so the one at 60 s is the 601st and the
        // one at 120 s the 1201st. The lines of a going claim come with a packet, not with the
        // clock: at 59 s apart the minute is up at 60 s, yet the line waits for the packet at 118
        // s.
        std::vector<Burst> bursts;
        std::vector<std::string> lines;
    } cases[] = {
        {"the bound MAC: nothing", {{0, 100, 0.1, Lan(15), kBound15}}, {}},
        {"an address not bound: nothing", {{0, 100, 0.1, Lan(77), Attacker(2)}}, {}},
        {"one spoofed packet: one line, and nothing more when it stops",
         {{0, 1, 0, Lan(15), Attacker(2)}},
         {"0: " + kClaim15 + "02:bb:00:00:00:02, 1 packet"}},
        {"37 packets in 37 s: a line at once, one with the count a minute after the last",
         {{5, 37, 1, Lan(15), Attacker(2)}},
         {"5: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "101: " + kClaim15 + "02:bb:00:00:00:02, 37 packets in all; it has stopped"}},
        {"a flood of 10 a second for 150 s: one line a minute while it goes on",
         {{0, 1500, 0.1, Lan(15), Attacker(2)}},
         {"0: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "60: " + kClaim15 + "02:bb:00:00:00:02, 601 packets",
          "120: " + kClaim15 + "02:bb:00:00:00:02, 1201 packets",
          "209: " + kClaim15 + "02:bb:00:00:00:02, 1500 packets in all; it has stopped"}},
        {"1,000 packets in 2 s: two lines",
         {{0, 1000, 0.002, Lan(15), Attacker(2)}},
         {"0: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "61: " + kClaim15 + "02:bb:00:00:00:02, 1000 packets in all; it has stopped"}},
        {"one every 59 s: the second line a minute after the first, none to end",
         {{0, 3, 59, Lan(15), Attacker(2)}},
         {"0: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "118: " + kClaim15 + "02:bb:00:00:00:02, 3 packets"}},
        {"one every 61 s: each its own claim, a line each",
         {{0, 3, 61, Lan(15), Attacker(2)}},
         {"0: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "61: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "122: " + kClaim15 + "02:bb:00:00:00:02, 1 packet"}},
        {"stopped and begun again at once: the new claim waits for the minute",
         {{0, 2, 1, Lan(15), Attacker(2)}, {62, 3, 1, Lan(15), Attacker(2)}},
         {"0: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "61: " + kClaim15 + "02:bb:00:00:00:02, 2 packets in all; it has stopped",
          "124: " + kClaim15 + "02:bb:00:00:00:02, 3 packets in all; it has stopped"}},
        {"two senders on one address: a line each",
         {{0, 2, 1, Lan(15), Attacker(2)}, {0.5, 1, 0, Lan(15), Attacker(3)}},
         {"0: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "0: " + kClaim15 + "02:bb:00:00:00:03, 1 packet",
          "61: " + kClaim15 + "02:bb:00:00:00:02, 2 packets in all; it has stopped"}},
        {"one sender, two addresses: a line each",
         {{0, 1, 0, Lan(15), Attacker(2)}, {1, 1, 0, Lan(16), Attacker(2)}},
         {"0: " + kClaim15 + "02:bb:00:00:00:02, 1 packet",
          "1: br-lan: 192.168.0.16 (bound to 00:1a:2b:3c:4d:5f) claimed by 02:bb:00:00:00:02, "
          "1 packet"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The minute between lines outlasts the claim itself. In the case that begins again, the
        // closing line is said at 61 s, so the packets at 62, 63 and 64 s make no line at once;
        // they are told together at 64 + 60 = 124 s.
        EXPECT_EQ(Play(c.bursts), c.lines);
    }
}

// Claims of the gateway's own addresses follow the same rules in words of
// their own; a sender whose frames come from another Ethernet source is told
// with both, apart from the same ARP sender in frames of its own.
TEST(SpoofReport, NamesTheGatewaysOwnAddressesAndForgedSenders) {
    const std::string own254 =
        "br-lan: 192.168.0.254 (the gateway's own, 02:66:00:00:00:fe) claimed by ";
    // This MAC is rightfully bound to .16 and is put into frames that leave from Attacker(7).
    // Naming both keeps the line from pointing at the owner of the MAC alone.
    const Mac innocent = kBound16;
    const struct {
        const char* what;
        // Selects both the wording and, through Play, the table the claims are judged against.
        Claimed claimed;
        std::vector<Burst> bursts;
        std::vector<std::string> lines;
    } cases[] = {
        {"the gateway's own address, its MAC: nothing",
         Claimed::Own,
         {{0, 100, 0.1, Lan(254), kGatewayMac}},
         {}},
        {"the gateway's own address: at once, a minute later, when it stops",
         Claimed::Own,
         {{0, 1500, 0.1, Lan(254), Attacker(2)}},
         {"0: " + own254 + "02:bb:00:00:00:02, 1 packet",
          "60: " + own254 + "02:bb:00:00:00:02, 601 packets",
          "120: " + own254 + "02:bb:00:00:00:02, 1201 packets",
          "209: " + own254 + "02:bb:00:00:00:02, 1500 packets in all; it has stopped"}},
        {"an own address on another subnet",
         Claimed::Own,
         {{0, 1, 0, 10u << 24 | 1, Attacker(2)}},
         {"0: br-lan: 10.0.0.1 (the gateway's own, 02:66:00:00:00:fe) claimed by "
          "02:bb:00:00:00:02, 1 packet"}},
        {"a forged sender of the gateway's address: both named",
         Claimed::Own,
         {{0, 3, 1, Lan(254), innocent, Attacker(7)}},
         {"0: " + own254 + "00:1a:2b:3c:4d:5f in frames from 02:bb:00:00:00:07, 1 packet",
          "62: " + own254 +
              "00:1a:2b:3c:4d:5f in frames from 02:bb:00:00:00:07, 3 packets in all; it has "
              "stopped"}},
        {"a forged sender of a bound address, then the same sender in frames of its own",
         Claimed::Bound,
         {{0, 2, 1, Lan(15), innocent, Attacker(7)}, {0.5, 1, 0, Lan(15), innocent}},
         {"0: " + kClaim15 + "00:1a:2b:3c:4d:5f in frames from 02:bb:00:00:00:07, 1 packet",
          "0: " + kClaim15 + "00:1a:2b:3c:4d:5f, 1 packet",
          "61: " + kClaim15 +
              "00:1a:2b:3c:4d:5f in frames from 02:bb:00:00:00:07, 2 packets in all; it has "
              "stopped"}},
        {"a forged sender claiming many bound addresses",
         Claimed::Bound,
         {{0, 1, 0, Lan(20), innocent, Attacker(7)},
          {0, 1, 0, Lan(21), innocent, Attacker(7)},
          {0, 1, 0, Lan(22), innocent, Attacker(7)},
          {0, 2, 0, Lan(23), innocent, Attacker(7)}},
         {"0: br-lan: 192.168.0.20 (bound to 00:1a:2b:00:00:14) claimed by 00:1a:2b:3c:4d:5f in "
          "frames from 02:bb:00:00:00:07, 1 packet",
          "0: br-lan: 192.168.0.21 (bound to 00:1a:2b:00:00:15) claimed by 00:1a:2b:3c:4d:5f in "
          "frames from 02:bb:00:00:00:07, 1 packet",
          "0: br-lan: 192.168.0.22 (bound to 00:1a:2b:00:00:16) claimed by 00:1a:2b:3c:4d:5f in "
          "frames from 02:bb:00:00:00:07, 1 packet",
          "0: br-lan: 00:1a:2b:3c:4d:5f in frames from 02:bb:00:00:00:07 claims 4 bound "
          "addresses, 4 packets so far; the rest is told when it stops",
          "60: br-lan: 00:1a:2b:3c:4d:5f in frames from 02:bb:00:00:00:07 claimed 4 bound "
          "addresses, 5 packets in all; it has stopped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Senders are told apart by the pair of ARP sender and Ethernet source. In the case with
        // both kinds of frames, the single packet at 0.5 s gets its own line and is left out of
        // the 2 packets closed at 61 s. In the last case the fourth address brings the summary
        // with 4 packets so far, and the fifth packet, on that same address, shows up only in the
        // closing count.
        EXPECT_EQ(Play(c.bursts, 300, c.claimed), c.lines);
    }
}

// A sender that claims many bound addresses (a scanner, a poisoner) is told
// once, and once more with its counts when it stops, however many it claims.
TEST(SpoofReport, SaysOnceOfASenderClaimingManyAddresses) {
    std::vector<Burst> bursts;
    for (unsigned last = 20; last < 30; ++last) {
        // The starts are 10 ms apart, so the addresses come up in order from .20. The last packet
        // is the one for .29 at 0.09 + 9.9 = 9.99 s, which puts the closing line at 69.99 s, shown
        // as 69, with 10 * 100 = 1000 packets.
        bursts.push_back({(last - 20) * 0.01, 100, 0.1, Lan(last), Attacker(9)});
    }
    const std::vector<std::string> lines = Play(bursts);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "0: br-lan: 192.168.0.20 (bound to 00:1a:2b:00:00:14) claimed by "
                         "02:bb:00:00:00:09, 1 packet",
                         "0: br-lan: 192.168.0.21 (bound to 00:1a:2b:00:00:15) claimed by "
                         "02:bb:00:00:00:09, 1 packet",
                         "0: br-lan: 192.168.0.22 (bound to 00:1a:2b:00:00:16) claimed by "
                         "02:bb:00:00:00:09, 1 packet",
                         "0: br-lan: 02:bb:00:00:00:09 claims 4 bound addresses, 4 packets so "
                         "far; the rest is told when it stops",
                         "69: br-lan: 02:bb:00:00:00:09 claimed 10 bound addresses, 1000 "
                         "packets in all; it has stopped"}));
}

// Nothing waits for a time when no claim goes on: an idle listener never wakes.
TEST(SpoofReport, WantsNoTickWithoutAClaimGoingOn) {
    SpoofReport report("br-lan");
    const BoundTable bound = Bound();
    std::vector<Phrase> lines;
    const SpoofClock::time_point start{};
    report.Take({Lan(15), kBound15, kBound15}, bound, start, lines);
    report.Take({Lan(77), Attacker(2), Attacker(2)}, bound, start, lines);
    // Neither a rightful claim nor one of an unbound address may leave a time to wake for.
    EXPECT_FALSE(report.NextDue());
    report.Take({Lan(15), Attacker(2), Attacker(2)}, bound, start, lines);
    ASSERT_TRUE(report.NextDue());
    // The tick ends the claim without a word, since its one packet was told when it came. The
    // single line in `lines` is that first one, still there because Tick adds to the vector and
    // does not clear it.
    report.Tick(*report.NextDue(), lines);
    EXPECT_FALSE(report.NextDue());
    EXPECT_EQ(lines.size(), 1u);
}

// A made-up sender per packet (a flood of random MACs): the first few senders
// a line each, the rest together, in bounded memory.
TEST(SpoofReport, SaysTogetherOfSendersBeyondTheFirstFew) {
    // Puts the low 24 bits of the number into the third to fifth bytes, so the senders are
    // distinct for all the 100,000 used here. Sender 15 is 02:cc:00:00:0f:01.
    const auto senderOf = [](std::uint32_t i) -> Mac {
        return {0x02,
                0xcc,
                static_cast<std::uint8_t>(i >> 16),
                static_cast<std::uint8_t>(i >> 8),
                static_cast<std::uint8_t>(i),
                1};
    };
    // With 16 senders told by name, 20 leave 4 for the common line. Of 100,000 senders, 99,984
    // packets are left, but only 1008 senders are counted: together with the 16 that makes 1024
    // followed. Packets stay exact past that limit while the number of senders becomes a lower
    // bound, hence "at least".
    const struct {
        const char* what;
        std::uint32_t senders;
        std::string atOnce, atTheEnd;
    } cases[] = {
        {"a few more", 20,
         "0: br-lan: more senders claim bound addresses; they are told together when they stop",
         "60: br-lan: at least 4 more senders claimed bound addresses, 4 packets in all; they "
         "have stopped"},
        {"100,000, beyond the limit of those followed", 100000,
         "0: br-lan: more senders claim bound addresses; they are told together when they stop",
         "60: br-lan: at least 1008 more senders claimed bound addresses, 99984 packets in all; "
         "they have stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Burst> bursts;
        for (std::uint32_t i = 0; i < c.senders; ++i)
            bursts.push_back({0, 1, 0, Lan(15), senderOf(i)});
        const std::vector<std::string> lines = Play(bursts);
        // One line for each named sender, one when the rest begin and one when they stop. The
        // named ones get no closing line, as each sent a single packet. The check has to be an
        // ASSERT because the lines are indexed below.
        ASSERT_EQ(lines.size(), kSaidSenders + 2);
        // Sender number 15 is the sixteenth, counting from 0, and so the last to be named.
        EXPECT_EQ(lines[kSaidSenders - 1], "0: " + kClaim15 + "02:cc:00:00:0f:01, 1 packet");
        EXPECT_EQ(lines[kSaidSenders], c.atOnce);
        EXPECT_EQ(lines[kSaidSenders + 1], c.atTheEnd);
    }
}

// An Ethernet frame with an ARP packet: operation, sender MAC and IP.
std::vector<std::uint8_t> ArpFrame(std::uint16_t operation) {
    // 42 bytes without padding: 14 of Ethernet header and 28 of ARP. The tests below change bytes
    // by offset: 6-11 Ethernet source, 12-13 EtherType, 14-15 hardware type, 16-17 protocol type,
    // 18 and 19 the address lengths, 20-21 operation, 22-27 sender MAC, 28-31 sender IP, 32-37
    // target MAC, 38-41 target IP.
    return {0xff,
            0xff,
            0xff,
            0xff,
            0xff,
            0xff,
            0x02,
            0xbb,
            0x00,
            0x00,
            0x00,
            0x02,  //
            0x08,
            0x06,  // ARP
            0x00,
            0x01,
            0x08,
            0x00,
            0x06,
            0x04,  //
            static_cast<std::uint8_t>(operation >> 8),
            static_cast<std::uint8_t>(operation),
            0x02,
            0xbb,
            0x00,
            0x00,
            0x00,
            0x02,
            192,
            168,
            0,
            15,  // sender
            0x00,
            0x00,
            0x00,
            0x00,
            0x00,
            0x00,
            192,
            168,
            0,
            254};
}

TEST(ClaimIn, ReadsTheSenderOfRequestsAndRepliesOnly) {
    for (std::uint16_t operation : {1, 2}) {
        for (std::uint8_t hardware : {1, 6}) {  // Ethernet, IEEE 802
            std::vector<std::uint8_t> frame = ArpFrame(operation);
            frame[15] = hardware;
            // Makes the Ethernet source end in 07 while the ARP sender still ends in 02, so a
            // reader that mixed up the two fields would be caught.
            frame[11] = 0x07;  // the Ethernet source: another MAC
            const std::optional<ArpClaim> claim = ClaimIn(frame.data(), frame.size());
            ASSERT_TRUE(claim);
            EXPECT_EQ(claim->ip, Lan(15));
            EXPECT_EQ(claim->mac, Attacker(2));
            EXPECT_EQ(claim->source, Attacker(7));
        }
    }
    // Changes one byte of a frame that is otherwise accepted, so a refusal can be put down to that
    // byte.
    const auto broken = [](size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> frame = ArpFrame(1);
        frame[at] = value;
        return frame;
    };
    // The hardware type 0x0106 has a low byte that is accepted by itself, so it passes unless both
    // bytes are compared. The frame cut short has 41 bytes and lacks only the last byte of the
    // target address, which the claim does not even use; it is refused all the same.
    const struct {
        const char* what;
        std::vector<std::uint8_t> frame;
    } refused[] = {
        {"IPv4, not ARP", broken(13, 0x00)},
        {"another hardware type", broken(15, 0x07)},
        {"hardware type 0x0106", broken(14, 0x01)},
        {"another protocol type", broken(16, 0x86)},
        {"another MAC length", broken(18, 8)},
        {"another address length", broken(19, 16)},
        {"RARP's operation", ArpFrame(3)},
        {"cut short",
         [] {
             std::vector<std::uint8_t> frame = ArpFrame(1);
             frame.pop_back();
             return frame;
         }()},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ClaimIn(c.frame.data(), c.frame.size()));
    }
}

// The clock of a defence: each claim's time, the frames sent (when, and the
// address they announce, in order) and the lines, as the watcher would
// drive it.
struct Defended {
    // Times are kept as fractions of a second, unlike those in `lines`, because frames can follow
    // each other within the same second.
    std::vector<std::pair<double, std::uint32_t>> frames;  // seconds, address
    std::vector<std::string> lines;
};

// Reads the sender IP at bytes 28 to 31, most significant first, which gives the same form as Lan.
// The bytes are widened before the shift, as 192 << 24 does not fit a signed int.
std::uint32_t AnnouncedIn(const Announcement& frame) {
    return std::uint32_t{frame[28]} << 24 | std::uint32_t{frame[29]} << 16 |
           std::uint32_t{frame[30]} << 8 | frame[31];
}

// Drives a Defence as Play drives a SpoofReport. No claim is judged here: each packet of a burst
// counts as a claim to be answered, and the burst's `mac` and `source` are not used.
Defended Defend(const std::vector<Burst>& bursts, double after = 300) {
    std::vector<std::pair<milliseconds, std::uint32_t>> claims;
    for (const Burst& burst : bursts) {
        for (int i = 0; i < burst.count; ++i) {
            claims.push_back(
                {milliseconds(std::llround((burst.at + i * burst.every) * 1000)), burst.ip});
        }
    }
    // Brings overlapping bursts into time order, as the defence's clock must not run backwards.
    std::stable_sort(claims.begin(), claims.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const SpoofClock::time_point start{};
    Defence defence("br-lan");
    Defended defended;
    std::vector<Phrase> lines;
    std::vector<Announcement> frames;
    const auto seconds = [&](SpoofClock::time_point now) {
        return std::chrono::duration<double>(now - start).count();
    };
    const auto say = [&](SpoofClock::time_point now) {
        for (const Announcement& frame : frames) {
            defended.frames.push_back({seconds(now), AnnouncedIn(frame)});
        }
        frames.clear();
        for (const Phrase& line : lines) {
            // Floor comes before the conversion to a whole number, so 209.9 s reads "209", the
            // same cut as in Play; rounding alone would give 210.
            defended.lines.push_back(std::to_string(std::llround(std::floor(seconds(now)))) + ": " +
                                     Utf16ToUtf8(cli::Shown(line)));
        }
        lines.clear();
    };
    const auto tickUntil = [&](SpoofClock::time_point until) {
        // A due time may stand for a frame owed at the end of an interval or for a line about the
        // claims, so both vectors are passed to Tick and emptied afterwards. The loop needs Tick
        // to move the due time on.
        while (defence.NextDue() && *defence.NextDue() <= until) {
            const SpoofClock::time_point due = *defence.NextDue();
            defence.Tick(due, frames, lines);
            say(due);
        }
    };
    for (const auto& [at, ip] : claims) {
        // Frames owed before this claim are sent first, at their own times. Otherwise a frame due
        // at 62.5 ms would be noted at the time of the next claim, and the interval after it would
        // be measured wrongly.
        tickUntil(start + at);
        defence.Claimed(ip, kGatewayMac, start + at, frames, lines);
        say(start + at);
    }
    const milliseconds last = claims.empty() ? milliseconds(0) : claims.back().first;
    tickUntil(start + last + milliseconds(std::llround(after * 1000)));
    return defended;
}

// The most frames for one address in any second.
size_t MostFramesInASecond(const Defended& defended, std::uint32_t ip) {
    size_t most = 0;
    // It is enough to begin a window at each frame: a window that begins between frames can be
    // moved forward to its first frame without losing any. The window leaves out its far end, so
    // frames at 0 and 1 s do not count together. This relies on `frames` being in time order.
    for (size_t i = 0; i < defended.frames.size(); ++i) {
        if (defended.frames[i].second != ip) continue;
        size_t within = 0;
        for (size_t j = i; j < defended.frames.size(); ++j) {
            if (defended.frames[j].second == ip &&
                defended.frames[j].first < defended.frames[i].first + 1) {
                ++within;
            }
        }
        most = std::max(most, within);
    }
    return most;
}

// A frame answers each claim at once, unless one went for the address less
// than kFrameInterval ago: then one follows when the interval ends, however
// many claims came meanwhile. No claim, no frame.
TEST(Defence, AnswersClaimsAtOnceWithinACapPerAddress) {
    const std::uint32_t other = 10u << 24 | 1;
    // Frames for one address are at least 62.5 ms apart. Claims at 0, 20 and 40 ms give a frame at
    // once and one at 62.5 ms that answers the other two. Under a flood the frames fall at 0,
    // 0.0625 and so on to 0.9375 s, which is 16 in a second, with the next at 1 s outside the
    // window. The claim on the other address at 10 ms is answered at once, as it has an interval
    // of its own.
    const struct {
        const char* what;
        std::vector<Burst> bursts;
        std::vector<std::pair<double, std::uint32_t>> frames;  // empty: not compared
        size_t most;                                           // frames for Lan(254) in any second
    } cases[] = {
        {"no claim", {}, {}, 0},
        {"one claim: one frame at once", {{2, 1, 0, Lan(254), Attacker(2)}}, {{2, Lan(254)}}, 1},
        {"once a second: each answered at once",
         {{0, 4, 1, Lan(254), Attacker(2)}},
         {{0, Lan(254)}, {1, Lan(254)}, {2, Lan(254)}, {3, Lan(254)}},
         1},
        {"claims 20 ms apart: answered when the interval ends",
         {{0, 3, 0.02, Lan(254), Attacker(2)}},
         {{0, Lan(254)}, {0.0625, Lan(254)}},
         2},
        {"claims on two addresses: each its own",
         {{0, 1, 0, Lan(254), Attacker(2)}, {0.01, 1, 0, other, Attacker(2)}},
         {{0, Lan(254)}, {0.01, other}},
         1},
        {"a flood of 10,000 a second for 3 s", {{0, 30000, 0.0001, Lan(254), Attacker(2)}}, {}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Defended defended = Defend(c.bursts);
        if (!c.frames.empty()) {
            // Stops the test on a wrong number of frames, before the loop below reads past the end
            // of the shorter vector.
            ASSERT_EQ(defended.frames.size(), c.frames.size());
            for (size_t i = 0; i < c.frames.size(); ++i) {
                EXPECT_NEAR(defended.frames[i].first, c.frames[i].first, 1e-9);
                EXPECT_EQ(defended.frames[i].second, c.frames[i].second);
            }
        }
        EXPECT_EQ(MostFramesInASecond(defended, Lan(254)), c.most);
    }
}

// The journal hears of a defence at once, at most once a minute while the
// claims go on, and once more with the count when they stop.
TEST(Defence, SaysWhenItDefendsUnderTheReportsRules) {
    const std::string defending =
        "br-lan: defending 192.168.0.254: announced it as 02:66:00:00:00:fe with gratuitous ARP";
    const std::string defended =
        "br-lan: defended 192.168.0.254 as 02:66:00:00:00:fe with gratuitous ARP, ";
    // The times follow the same minute as the report's. Claims at 0 to 60 s make 61 packets and
    // those up to 120 s make 121. The last of the 150 claims is at 149 s, so the closing line
    // falls at 209 s. A lone claim was told in full when it came and gets no closing line.
    const struct {
        const char* what;
        std::vector<Burst> bursts;
        std::vector<std::string> lines;
    } cases[] = {
        {"one claim: one line", {{0, 1, 0, Lan(254), Attacker(2)}}, {"0: " + defending}},
        {"two claims: one line, one with the count when they stop",
         {{0, 2, 1, Lan(254), Attacker(2)}},
         {"0: " + defending, "61: " + defended + "2 packets in all; the claims have stopped"}},
        {"once a second for 150 s",
         {{0, 150, 1, Lan(254), Attacker(2)}},
         {"0: " + defending, "60: " + defending + ", 61 packets so far",
          "120: " + defending + ", 121 packets so far",
          "209: " + defended + "150 packets in all; the claims have stopped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Defend(c.bursts).lines, c.lines);
    }
}

TEST(AnnouncementFrame, AnnouncesTheAddressAtTheMacAsRequestAndReply) {
    // The expected frames start out zeroed, which already gives the high byte of the operation
    // and, in the request, the empty target MAC at 32 to 37.
    std::vector<std::uint8_t> request(kAnnouncementSize), reply(kAnnouncementSize);
    const std::uint8_t head[] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0x66, 0x00, 0x00,
                                 0x00, 0xfe, 0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 0x06, 0x04};
    const std::uint8_t sender[] = {0x02, 0x66, 0x00, 0x00, 0x00, 0xfe, 192, 168, 0, 254};
    std::copy(std::begin(head), std::end(head), request.begin());
    // The low byte of the operation: 1 is a request, and 2, set in the copy below, is a reply.
    request[21] = 1;
    std::copy(std::begin(sender), std::end(sender), request.begin() + 22);
    const std::uint8_t target[] = {192, 168, 0, 254};
    // The target address equals the sender's own, which is what makes the ARP gratuitous.
    std::copy(std::begin(target), std::end(target), request.begin() + 38);
    reply = request;
    reply[21] = 2;
    // The first six bytes of `sender` are the MAC. The reply carries it as target as well, and
    // that and the operation are its only differences from the request.
    std::copy(std::begin(sender), std::begin(sender) + 6, reply.begin() + 32);
    const Announcement first = AnnouncementFrame(false, Lan(254), kGatewayMac);
    const Announcement second = AnnouncementFrame(true, Lan(254), kGatewayMac);
    EXPECT_EQ(std::vector<std::uint8_t>(first.begin(), first.end()), request);
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.end()), reply);
    // The listener takes both for what they claim: the gateway's address at its MAC.
    for (const Announcement& frame : {first, second}) {
        const std::optional<ArpClaim> claim = ClaimIn(frame.data(), frame.size());
        ASSERT_TRUE(claim);
        // The bindings are left empty, so the verdict comes from the gateway's own table alone.
        // Were its own announcements judged otherwise, the gateway would count them as spoofed
        // claims of its address.
        EXPECT_EQ(Judge(Own(), {}, *claim), Verdict::Rightful);
    }
}

}  // namespace
}  // namespace wksbind::gateway
