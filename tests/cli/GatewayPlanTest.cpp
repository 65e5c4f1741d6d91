// What --apply changes in a neighbour table, worked out without a kernel:
// which entries are added, changed, removed or left alone, and which
// bindings the interface cannot take.
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/neighbour.h>

#include <functional>
#include <unordered_set>

#include "cli/GatewayKeeper.h"
#include "cli/Translation.h"
#include "gateway/Apply.h"
#include "gateway/Netlink.h"
#include "gateway/RepairRetry.h"
#include "logic/Utf.h"

namespace wksbind::gateway {
namespace {

std::uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a << 24 | b << 16 | c << 8 | d;
}

// MACs here differ in their last byte alone, so a case can tell them apart by one number: M(9) is
// 00:1a:2b:3c:4d:09.
Mac M(std::uint8_t last) {
    return {0x00, 0x1a, 0x2b, 0x3c, 0x4d, last};
}

// Builds one row of a neighbour table. The protocol says who set the entry and the state says how
// firmly it stands; the plan needs both. A row without a MAC is passed as nullopt.
Neighbour Entry(std::uint32_t ip, std::optional<Mac> mac, std::uint16_t state,
                std::uint8_t protocol) {
    Neighbour n;
    // PlanTable is given no index, so one number serves for every row.
    n.interfaceIndex = 7;
    n.ip = ip;
    n.mac = mac;
    n.state = state;
    n.protocol = protocol;
    return n;
}

// "added 192.168.0.2 00:1a:...", one per change, in the plan's order.
std::vector<std::string> Shown(const Plan& plan) {
    // The order of the lines is fixed: changes, then bindings left out, then the summary, then the
    // mark for a kept plan. Cases compare the whole list, so a moved or extra line fails them too.
    std::vector<std::string> lines;
    for (const Change& change : plan.changes) {
        lines.push_back(Utf16ToUtf8(cli::Shown(ChangeLine("br-lan", change))));
    }
    // A left-out binding is told by its own number, not by its place in this list: with 5 and 6
    // bound, binding 7 follows binding 4.
    for (const LeftOut& leftOut : plan.leftOut) {
        lines.push_back("binding " + std::to_string(leftOut.number) + ": " +
                        Utf16ToUtf8(cli::Shown(leftOut.reason)));
    }
    lines.push_back(Utf16ToUtf8(cli::Shown(Summary("br-lan", plan, 0))));
    // The flag gets a line of its own, so that a case fails both when it is missing and when it is
    // set unexpectedly.
    if (plan.kept) lines.push_back("(kept)");
    return lines;
}

const std::vector<Subnet> kLan = {{Ip(192, 168, 0, 254), 24}};

struct PlanCase {
    const char* what;
    // Each binding is its IP, its MAC and the number that messages call it by.
    WantedBindings wanted;
    std::vector<Subnet> subnets;
    std::vector<Neighbour> table;
    std::vector<std::string> shown;
};

TEST(PlanTable, ChangesOnlyWhatDiffersAndLeavesOthersEntriesAlone) {
    const std::uint8_t own = kOwnProtocol;
    const PlanCase cases[] = {
        {"an empty table",
         {{Ip(192, 168, 0, 2), M(2), 1}, {Ip(192, 168, 0, 3), M(3), 2}},
         kLan,
         {},
         {"br-lan: added 192.168.0.2 00:1a:2b:3c:4d:02",
          "br-lan: added 192.168.0.3 00:1a:2b:3c:4d:03",
          "br-lan: 2 added, 0 changed, 0 removed, 0 unchanged, 0 left out"}},
        {"own entries: kept, another MAC, not permanent, not wanted",
         {{Ip(192, 168, 0, 2), M(2), 1},
          {Ip(192, 168, 0, 3), M(3), 2},
          {Ip(192, 168, 0, 4), M(4), 3}},
         kLan,
         {Entry(Ip(192, 168, 0, 2), M(2), NUD_PERMANENT, own),
          Entry(Ip(192, 168, 0, 3), M(9), NUD_PERMANENT, own),
          Entry(Ip(192, 168, 0, 4), M(4), NUD_REACHABLE, own),
          Entry(Ip(192, 168, 0, 5), M(5), NUD_PERMANENT, own)},
         {"br-lan: changed 192.168.0.3 from 00:1a:2b:3c:4d:09 to 00:1a:2b:3c:4d:03",
          "br-lan: changed 192.168.0.4 to 00:1a:2b:3c:4d:04",
          "br-lan: removed 192.168.0.5 00:1a:2b:3c:4d:05",
          "br-lan: 0 added, 2 changed, 1 removed, 1 unchanged, 0 left out"}},
        {"learned entries: replaced where bound, else left alone, whatever their state",
         {{Ip(192, 168, 0, 2), M(2), 1},
          {Ip(192, 168, 0, 3), M(3), 2},
          {Ip(192, 168, 0, 4), M(4), 3}},
         kLan,
         {Entry(Ip(192, 168, 0, 2), M(9), NUD_STALE, 0),
          Entry(Ip(192, 168, 0, 3), std::nullopt, NUD_FAILED, 0),
          Entry(Ip(192, 168, 0, 4), M(4), NUD_REACHABLE, 0),
          Entry(Ip(192, 168, 0, 6), M(6), NUD_STALE, 0)},
         {"br-lan: added 192.168.0.2 00:1a:2b:3c:4d:02",
          "br-lan: added 192.168.0.3 00:1a:2b:3c:4d:03",
          "br-lan: added 192.168.0.4 00:1a:2b:3c:4d:04",
          "br-lan: 3 added, 0 changed, 0 removed, 0 unchanged, 0 left out"}},
        {"another program's permanent or noarp entries: left alone, also where bound",
         {{Ip(192, 168, 0, 2), M(2), 1}, {Ip(192, 168, 0, 3), M(3), 2}},
         kLan,
         {Entry(Ip(192, 168, 0, 2), M(2), NUD_PERMANENT, 0),
          Entry(Ip(192, 168, 0, 3), M(9), NUD_NOARP, 4),
          Entry(Ip(192, 168, 0, 9), M(9), NUD_PERMANENT, 0)},
         {"binding 1: IP text \"192.168.0.2\" has a permanent entry on br-lan that another "
          "program set; it is kept as it is",
          "binding 2: IP text \"192.168.0.3\" has a permanent entry on br-lan that another "
          "program set; it is kept as it is",
          "br-lan: 0 added, 0 changed, 0 removed, 0 unchanged, 2 left out", "(kept)"}},
        {"off the subnets, the interface's own, network and broadcast addresses; own entries "
         "of those go",
         {{Ip(192, 168, 1, 2), M(1), 1},
          {Ip(192, 168, 0, 254), M(2), 2},
          {Ip(192, 168, 0, 0), M(3), 3},
          {Ip(192, 168, 0, 255), M(4), 4},
          {Ip(10, 0, 0, 1), M(5), 5},
          {Ip(192, 168, 0, 1), M(6), 6},
          {Ip(10, 1, 1, 1), M(7), 7},
          {Ip(172, 16, 0, 0), M(8), 8},
          {Ip(172, 16, 0, 1), M(9), 9}},
         {{Ip(192, 168, 0, 254), 24}, {Ip(10, 0, 0, 0), 31}, {Ip(172, 16, 0, 1), 32}},
         {Entry(Ip(192, 168, 1, 2), M(1), NUD_PERMANENT, own)},
         {"br-lan: added 10.0.0.1 00:1a:2b:3c:4d:05", "br-lan: added 192.168.0.1 00:1a:2b:3c:4d:06",
          "br-lan: removed 192.168.1.2 00:1a:2b:3c:4d:01",
          "binding 1: IP text \"192.168.1.2\" is on none of br-lan's IPv4 subnets",
          "binding 2: IP text \"192.168.0.254\" is an address of br-lan itself",
          "binding 3: IP text \"192.168.0.0\" is the network address of 192.168.0.0/24",
          "binding 4: IP text \"192.168.0.255\" is the broadcast address of 192.168.0.0/24",
          "binding 7: IP text \"10.1.1.1\" is on none of br-lan's IPv4 subnets",
          "binding 8: IP text \"172.16.0.0\" is on none of br-lan's IPv4 subnets",
          "binding 9: IP text \"172.16.0.1\" is an address of br-lan itself",
          "br-lan: 2 added, 0 changed, 1 removed, 0 unchanged, 7 left out"}},
        {"no IPv4 address: nothing is bound, and own entries are on no subnet",
         {{Ip(192, 168, 0, 2), M(2), 1}},
         {},
         {Entry(Ip(192, 168, 0, 2), M(2), NUD_PERMANENT, own)},
         {"br-lan: removed 192.168.0.2 00:1a:2b:3c:4d:02",
          "binding 1: IP text \"192.168.0.2\" is on none of br-lan's IPv4 subnets",
          "br-lan: 0 added, 0 changed, 1 removed, 0 unchanged, 1 left out", "(kept)"}},
        {"nothing fits: only own entries on none of the subnets go",
         {{Ip(10, 9, 9, 9), M(9), 1}},
         kLan,
         {Entry(Ip(192, 168, 0, 5), M(5), NUD_PERMANENT, own),
          Entry(Ip(192, 168, 1, 7), M(7), NUD_PERMANENT, own),
          Entry(Ip(192, 168, 1, 8), M(8), NUD_PERMANENT, 0),
          Entry(Ip(192, 168, 1, 9), M(9), NUD_STALE, 0)},
         {"br-lan: removed 192.168.1.7 00:1a:2b:3c:4d:07",
          "binding 1: IP text \"10.9.9.9\" is on none of br-lan's IPv4 subnets",
          "br-lan: 0 added, 0 changed, 1 removed, 0 unchanged, 1 left out", "(kept)"}},
        {"the interface moved to another subnet: every own entry is off it",
         {{Ip(192, 168, 0, 2), M(2), 1}, {Ip(192, 168, 0, 3), M(3), 2}},
         {{Ip(10, 1, 0, 254), 24}},
         {Entry(Ip(192, 168, 0, 2), M(2), NUD_PERMANENT, own),
          Entry(Ip(192, 168, 0, 3), M(3), NUD_PERMANENT, own)},
         {"br-lan: removed 192.168.0.2 00:1a:2b:3c:4d:02",
          "br-lan: removed 192.168.0.3 00:1a:2b:3c:4d:03",
          "binding 1: IP text \"192.168.0.2\" is on none of br-lan's IPv4 subnets",
          "binding 2: IP text \"192.168.0.3\" is on none of br-lan's IPv4 subnets",
          "br-lan: 0 added, 0 changed, 2 removed, 0 unchanged, 2 left out", "(kept)"}},
    };
    for (const PlanCase& c : cases) {
        // Names the case in a failure's output; the loop then goes on with the next one.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Shown(PlanTable("br-lan", c.wanted, c.subnets, c.table)), c.shown);
    }
}

// Judges one entry, present or just deleted, against three kinds of IP. A bound IP needs the own
// permanent entry with the right MAC to be there. A yielded IP needs another program's permanent
// or noarp entry to be there. At any other IP only an own entry that is still present disagrees,
// so its deletion is welcome.
TEST(AgreesWith, OnlyAnOwnPermanentEntryOfTheBoundMacAgreesForABoundIp) {
    const std::unordered_map<std::uint32_t, Mac> bound = {{Ip(192, 168, 0, 2), M(2)}};
    // Left to another program's permanent entry: while it stays.
    const std::unordered_set<std::uint32_t> yielded = {Ip(192, 168, 0, 4)};
    const std::uint32_t boundIp = Ip(192, 168, 0, 2), otherIp = Ip(192, 168, 0, 3),
                        yieldedIp = Ip(192, 168, 0, 4);
    const struct {
        Neighbour neighbour;
        // With `deleted` set, the entry describes what has gone: the same own entry of the bound
        // IP agrees while present and disagrees once deleted.
        bool deleted, agrees;
    } cases[] = {
        {Entry(boundIp, M(2), NUD_PERMANENT, kOwnProtocol), false, true},
        {Entry(boundIp, M(2), NUD_PERMANENT, kOwnProtocol), true, false},
        {Entry(boundIp, M(9), NUD_PERMANENT, kOwnProtocol), false, false},
        {Entry(boundIp, M(2), NUD_STALE, kOwnProtocol), false, false},
        {Entry(boundIp, M(2), NUD_PERMANENT, 0), false, false},
        {Entry(otherIp, M(3), NUD_STALE, 0), false, true},
        {Entry(otherIp, M(3), NUD_PERMANENT, 0), true, true},
        {Entry(otherIp, M(3), NUD_PERMANENT, kOwnProtocol), false, false},
        {Entry(otherIp, M(3), NUD_PERMANENT, kOwnProtocol), true, true},
        {Entry(yieldedIp, M(9), NUD_PERMANENT, 0), false, true},
        {Entry(yieldedIp, M(9), NUD_NOARP, 3), false, true},
        {Entry(yieldedIp, M(9), NUD_PERMANENT, 0), true, false},
        {Entry(yieldedIp, M(9), NUD_STALE, 0), false, false},
        {Entry(yieldedIp, M(4), NUD_PERMANENT, kOwnProtocol), false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The rows have no names, so a failure shows the row's index, counted from 0: 3 is the
        // stale entry of the bound IP.
        SCOPED_TRACE(i);
        EXPECT_EQ(AgreesWith(bound, yielded, cases[i].neighbour, cases[i].deleted),
                  cases[i].agrees);
    }
}

// The gateway's failures carry their English pattern and arguments, so that
// the command line shows them in the user's language (the reason last).
// A repair the kernel refuses is tried again after a pause that doubles up to
// five seconds; only the first failure of a run and the repair that ends it
// are said; a run after a repair that held begins at the first pause again.
TEST(RepairRetry, PausesGrowToAFewSecondsAndOnlyARunsEndsAreSaid) {
    using std::chrono::milliseconds;
    RepairRetry retry;
    EXPECT_FALSE(retry.Held()) << "a repair that held after none failed is not said";
    // Each pause is twice the one before until the limit: 3200 would give 6400, which is cut to
    // 5000. The limit is listed twice to show that it holds.
    const milliseconds pauses[] = {milliseconds(100),  milliseconds(200),  milliseconds(400),
                                   milliseconds(800),  milliseconds(1600), milliseconds(3200),
                                   milliseconds(5000), milliseconds(5000)};
    for (size_t i = 0; i < std::size(pauses); ++i) {
        EXPECT_EQ(retry.Failed(), pauses[i]) << "failure " << i + 1;
        // Asked after Failed(), so it speaks of the failure just counted: true for the first,
        // false for the seven that follow.
        EXPECT_EQ(retry.FirstOfARun(), i == 0) << "failure " << i + 1;
    }
    // Many more failures, so that a pause doubled without a limit would overflow here.
    for (int i = 0; i < 100; ++i) retry.Failed();
    EXPECT_EQ(retry.Failed(), milliseconds(5000)) << "the pause stays at its longest";
    // Held() both answers and resets: the first call ends the run and returns true, the second
    // finds no run and returns false. The next failure therefore starts at 100 again.
    EXPECT_TRUE(retry.Held()) << "the repair that ends a run is said";
    EXPECT_FALSE(retry.Held());
    EXPECT_EQ(retry.Failed(), milliseconds(100));
    EXPECT_TRUE(retry.FirstOfARun()) << "a new run is said again";
}

// Each row raises a real failure and checks it in three forms: the bare pattern, the finished
// English message and the translated text.
TEST(GatewayFailure, CarriesItsPatternAndArguments) {
    const struct {
        // Raises the failure when called, so that it is thrown inside the loop's try block and not
        // while the table is built.
        std::function<void()> raise;
        const char* pattern;
        const char* message;
    } cases[] = {
        {[] {
             RaiseSystemError(N_("%s: cannot set the entry of %s: %s"), {"br1", "10.0.0.5"}, EPERM);
         },
         "%s: cannot set the entry of %s: %s",
         "br1: cannot set the entry of 10.0.0.5: Operation not permitted"},
        {[] { RaiseSystemError(N_("netlink: %s"), ENOBUFS); }, "netlink: %s",
         "netlink: No buffer space available"},
        {[] { FindInterface("wksbind-no0"); }, "%s: no such interface",
         "wksbind-no0: no such interface"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        try {
            c.raise();
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the other rows still run.
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            ASSERT_NE(failure.Pattern(), nullptr);
            EXPECT_STREQ(failure.Pattern(), c.pattern);
            EXPECT_STREQ(failure.what(), c.message);
            // The translation is expected to equal the English message, so this holds only while
            // no other language is in effect.
            EXPECT_EQ(cli::Translated(failure), Utf8ToUtf16(c.message));
        }
    }
}

}  // namespace
}  // namespace wksbind::gateway
