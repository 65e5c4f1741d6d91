// What --watch tells of ARP that claims a bound address: which claims are
// spoofed, and how many lines a run of them makes over time (the clock is the
// test's). Also the ARP frames' bytes as the listener reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cli/GatewayKeeper.h"
#include "gateway/ArpListener.h"
#include "gateway/SpoofReport.h"
#include "logic/Utf.h"

namespace wksbind::gateway {
namespace {

using std::chrono::milliseconds;

std::uint32_t Lan(unsigned last) {
    return 192u << 24 | 168u << 16 | last;
}

constexpr Mac kBound15 = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
constexpr Mac kBound16 = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5f};

Mac Attacker(std::uint8_t last) {
    return {0x02, 0xbb, 0x00, 0x00, 0x00, last};
}

BoundTable Bound() {
    BoundTable bound = {{Lan(15), kBound15}, {Lan(16), kBound16}};
    for (unsigned last = 20; last < 30; ++last) {
        bound[Lan(last)] = {0x00, 0x1a, 0x2b, 0x00, 0x00, static_cast<std::uint8_t>(last)};
    }
    return bound;
}

TEST(Judge, TellsRightfulSpoofedAndUnboundClaims) {
    const BoundTable bound = Bound();
    const struct {
        const char* what;
        ArpClaim claim;
        Verdict verdict;
    } cases[] = {
        {"bound, the bound MAC", {Lan(15), kBound15}, Verdict::Rightful},
        {"bound, another MAC", {Lan(15), Attacker(2)}, Verdict::Spoofed},
        {"bound, the MAC bound to another address", {Lan(15), kBound16}, Verdict::Spoofed},
        {"bound, one bit of the MAC off",
         {Lan(15), {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5c}},
         Verdict::Spoofed},
        {"unbound, any MAC", {Lan(77), Attacker(2)}, Verdict::NotBound},
        {"unbound, a bound MAC", {Lan(77), kBound15}, Verdict::NotBound},
        {"no address (a probe)", {0, Attacker(2)}, Verdict::NotBound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Judge(bound, c.claim), c.verdict);
    }
}

// `count` packets claiming `ip` with `mac`, the first at `at` seconds, then
// one every `every` seconds.
struct Burst {
    double at;
    int count;
    double every;
    std::uint32_t ip;
    Mac mac;
};

// Plays the bursts in time order as the watcher would (Tick when it is due),
// then `after` seconds of quiet; each line as "SECOND: text".
std::vector<std::string> Play(const std::vector<Burst>& bursts, double after = 300) {
    struct Packet {
        milliseconds at;
        ArpClaim claim;
    };
    std::vector<Packet> packets;
    for (const Burst& burst : bursts) {
        for (int i = 0; i < burst.count; ++i) {
            const auto at = milliseconds(std::llround((burst.at + i * burst.every) * 1000));
            packets.push_back({at, {burst.ip, burst.mac}});
        }
    }
    std::stable_sort(packets.begin(), packets.end(),
                     [](const Packet& a, const Packet& b) { return a.at < b.at; });
    const SpoofClock::time_point start{};
    SpoofReport report("br-lan");
    const BoundTable bound = Bound();
    std::vector<std::string> shown;
    std::vector<Phrase> lines;
    const auto say = [&](SpoofClock::time_point now) {
        for (const Phrase& line : lines) {
            const auto second = std::chrono::duration_cast<std::chrono::seconds>(now - start);
            shown.push_back(std::to_string(second.count()) + ": " + Utf16ToUtf8(cli::Shown(line)));
        }
        lines.clear();
    };
    const auto tickUntil = [&](SpoofClock::time_point until) {
        while (report.NextDue() && *report.NextDue() <= until) {
            const SpoofClock::time_point due = *report.NextDue();
            report.Tick(due, lines);
            say(due);
        }
    };
    for (const Packet& packet : packets) {
        tickUntil(start + packet.at);
        report.Take(packet.claim, bound, start + packet.at, lines);
        say(start + packet.at);
    }
    const SpoofClock::time_point end = start +
                                       (packets.empty() ? milliseconds(0) : packets.back().at) +
                                       milliseconds(std::llround(after * 1000));
    tickUntil(end);
    return shown;
}

const std::string kClaim15 = "br-lan: 192.168.0.15 (bound to 00:1a:2b:3c:4d:5e) claimed by ";

TEST(SpoofReport, SaysEachClaimAtOnceThenAtMostOnceAMinuteThenWhenItStops) {
    const struct {
        const char* what;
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
        EXPECT_EQ(Play(c.bursts), c.lines);
    }
}

// A sender that claims many bound addresses (a scanner, a poisoner) is told
// once, and once more with its counts when it stops, however many it claims.
TEST(SpoofReport, SaysOnceOfASenderClaimingManyAddresses) {
    std::vector<Burst> bursts;
    for (unsigned last = 20; last < 30; ++last) {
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
    report.Take({Lan(15), kBound15}, bound, start, lines);
    report.Take({Lan(77), Attacker(2)}, bound, start, lines);
    EXPECT_FALSE(report.NextDue());
    report.Take({Lan(15), Attacker(2)}, bound, start, lines);
    ASSERT_TRUE(report.NextDue());
    report.Tick(*report.NextDue(), lines);
    EXPECT_FALSE(report.NextDue());
    EXPECT_EQ(lines.size(), 1u);
}

// A made-up sender per packet (a flood of random MACs): the first few senders
// a line each, the rest together, in bounded memory.
TEST(SpoofReport, SaysTogetherOfSendersBeyondTheFirstFew) {
    const auto senderOf = [](std::uint32_t i) -> Mac {
        return {0x02,
                0xcc,
                static_cast<std::uint8_t>(i >> 16),
                static_cast<std::uint8_t>(i >> 8),
                static_cast<std::uint8_t>(i),
                1};
    };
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
        ASSERT_EQ(lines.size(), kSaidSenders + 2);
        EXPECT_EQ(lines[kSaidSenders - 1], "0: " + kClaim15 + "02:cc:00:00:0f:01, 1 packet");
        EXPECT_EQ(lines[kSaidSenders], c.atOnce);
        EXPECT_EQ(lines[kSaidSenders + 1], c.atTheEnd);
    }
}

// An Ethernet frame with an ARP packet: operation, sender MAC and IP.
std::vector<std::uint8_t> ArpFrame(std::uint16_t operation) {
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
        const std::vector<std::uint8_t> frame = ArpFrame(operation);
        const std::optional<ArpClaim> claim = ClaimIn(frame.data(), frame.size());
        ASSERT_TRUE(claim);
        EXPECT_EQ(claim->ip, Lan(15));
        EXPECT_EQ(claim->mac, Attacker(2));
    }
    const auto broken = [](size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> frame = ArpFrame(1);
        frame[at] = value;
        return frame;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> frame;
    } refused[] = {
        {"IPv4, not ARP", broken(13, 0x00)},
        {"another hardware type", broken(15, 0x06)},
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

}  // namespace
}  // namespace wksbind::gateway
