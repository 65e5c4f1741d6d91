// What --apply and --watch write for each apply, worked out without a
// kernel: a few lines whatever the number of changes and bindings left out,
// the bindings left out said once for each content of the file, one line
// when the interface's subnets change.
#include <gtest/gtest.h>

#include <functional>

#include "cli/GatewayJournal.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

using gateway::Change;
using gateway::Plan;
using gateway::Subnet;

// Addresses are host-order numbers, so or-ing in a small number gives the host part: kLanBase | 9
// is 192.168.0.9. The low 16 bits and the one above them are clear, so even the 100000 entries of
// the largest case get different addresses.
constexpr std::uint32_t kLanBase = 192u << 24 | 168u << 16;
const std::vector<Subnet> kLan = {{kLanBase | 254, 24}};
const std::vector<Subnet> kOtherLan = {{10u << 24 | 254, 24}};
const gateway::Mac kMac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
// Differs from kMac in the last byte alone, so a line that swaps the old and the new MAC fails the
// comparison.
const gateway::Mac kOldMac = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5f};

// `added` entries added (192.168.0.1, ...) and bindings 1 to `leftOut` off
// the subnets, on `subnets`.
Plan APlan(size_t added, size_t leftOut, const std::vector<Subnet>& subnets = kLan) {
    Plan plan;
    for (std::uint32_t i = 1; i <= added; ++i) {
        plan.changes.push_back({Change::Added, kLanBase | i, kMac});
    }
    for (size_t i = 1; i <= leftOut; ++i) {
        // The reason is a pattern with its arguments, which the journal must fill in. The texts
        // are the same for each binding, so that Numbered can build the expected lines by changing
        // the number alone.
        plan.leftOut.push_back({i,
                                {gateway::N_("IP text \"%s\" is on none of %s's IPv4 subnets"),
                                 {"10.9.9.9", "br-lan"}}});
    }
    plan.subnets = subnets;
    return plan;
}

// No binding fits: the table is kept.
Plan Kept(Plan plan) {
    // With this set the report is expected to end in the caller's "nothing fits" line in place of
    // the summary.
    plan.kept = true;
    return plan;
}

// The file's bindings: `count` of them, from `first` on.
gateway::WantedBindings Wanted(std::uint32_t count, std::uint32_t first = 1) {
    gateway::WantedBindings wanted;
    for (std::uint32_t i = 0; i < count; ++i)
        wanted.push_back({kLanBase | (first + i), kMac, i + 1});
    return wanted;
}

// The lines as reading the file gives them, without the interface; the expected kMulticast lines
// carry "br-lan: ", which the journal has to add.
Lines FileLeftOut(size_t count) {
    Lines lines;
    for (size_t i = 1; i <= count; ++i) {
        lines.push_back(u"binding " + Utf8ToUtf16(std::to_string(i)) +
                        u": MAC text \"01-00-5E-00-00-01\" is a broadcast or multicast address");
    }
    return lines;
}

// Makes the journal's UTF-16 lines comparable with the expected strings, and readable when a
// comparison fails.
std::vector<std::string> Utf8(const Lines& lines) {
    std::vector<std::string> utf8;
    for (const std::u16string& line : lines) utf8.push_back(Utf16ToUtf8(line));
    return utf8;
}

// The lines that `first` to `last` (from 1) of `lines` are.
std::vector<std::string> Numbered(const std::string& pattern, size_t first, size_t last) {
    std::vector<std::string> lines;
    // Both ends are included, so 1 to 3 gives three lines.
    for (size_t i = first; i <= last; ++i) {
        std::string line = pattern;
        // Replaces the first '#' only. Each pattern must hold one, as replace throws when find
        // comes back with npos.
        line.replace(line.find('#'), 1, std::to_string(i));
        lines.push_back(line);
    }
    return lines;
}

// Joins expected lines in the order they are to be said. `a` is a copy, so the operands stay as
// they were. One std::string can be given as std::vector{...}; a literal next to a string needs
// the element type spelled out.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Here the '#' is the last number of the address, in the two patterns below it is the binding's
// number.
const std::string kAdded = "br-lan: added 192.168.0.# 00:1a:2b:3c:4d:5e";
const std::string kOffSubnet =
    "br-lan: binding #: IP text \"10.9.9.9\" is on none of br-lan's IPv4 subnets";
const std::string kMulticast =
    "br-lan: binding #: MAC text \"01-00-5E-00-00-01\" is a broadcast or multicast address";
const std::u16string kNothingFits = u"br-lan: nothing fits.";

// Only for plans made by APlan, which change, remove and keep nothing. `leftOut` is the file's and
// the interface's bindings together.
std::string Summary(size_t added, size_t leftOut) {
    return "br-lan: " + std::to_string(added) + " added, 0 changed, 0 removed, 0 unchanged, " +
           std::to_string(leftOut) + " left out";
}

// Ten is the last count with every change named; from eleven on the tenth name is followed by one
// line for the rest, so 100000 changes still make twelve lines.
TEST(GatewayJournal, NamesAtMostTenChangesThenCountsTheRest) {
    const struct {
        size_t added;
        std::vector<std::string> said;
    } cases[] = {
        {0, {Summary(0, 0)}},
        {1, Numbered(kAdded, 1, 1) + std::vector{Summary(1, 0)}},
        {10, Numbered(kAdded, 1, 10) + std::vector{Summary(10, 0)}},
        {11,
         Numbered(kAdded, 1, 10) + std::vector<std::string>{"br-lan: and 1 more", Summary(11, 0)}},
        {100000, Numbered(kAdded, 1, 10) +
                     std::vector<std::string>{"br-lan: and 99990 more", Summary(100000, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.added);
        // A new journal for each case, as a journal remembers what it has said. With true it names
        // changes, as a keeper does.
        GatewayJournal journal("br-lan", true);
        journal.Read(Wanted(static_cast<std::uint32_t>(c.added)), {}, 0);
        EXPECT_EQ(Utf8(journal.Report(APlan(c.added, 0), kNothingFits)), c.said);
    }
}

TEST(GatewayJournal, ChangeAndRemovalNameTheOldMac) {
    Plan plan = APlan(0, 0);
    // The members are the kind, the address, the new MAC and the old one. A removal has no new
    // MAC, so its line can only take the old one. Nothing was read before this report, hence 0
    // left out.
    plan.changes = {{Change::Changed, kLanBase | 9, kMac, kOldMac},
                    {Change::Removed, kLanBase | 8, {}, kOldMac}};
    GatewayJournal journal("br-lan", true);
    EXPECT_EQ(Utf8(journal.Report(plan, kNothingFits)),
              (std::vector<std::string>{
                  "br-lan: changed 192.168.0.9 from 00:1a:2b:3c:4d:5f to 00:1a:2b:3c:4d:5e",
                  "br-lan: removed 192.168.0.8 00:1a:2b:3c:4d:5f",
                  "br-lan: 0 added, 1 changed, 1 removed, 0 unchanged, 0 left out"}));
}

// A single --apply names every binding left out and no change.
TEST(GatewayJournal, SingleApplyNamesEveryBindingLeftOut) {
    // With false the limit of ten lines does not hold: the twelve lines of the file below are all
    // expected.
    GatewayJournal journal("br-lan", false);
    // The last argument is how many bindings the file itself left out. The summary adds those of
    // the plan: 12 + 3 = 15.
    journal.Read(Wanted(20), FileLeftOut(12), 12);
    EXPECT_EQ(
        Utf8(journal.Report(APlan(20, 3), kNothingFits)),
        Numbered(kMulticast, 1, 12) + Numbered(kOffSubnet, 1, 3) + std::vector{Summary(20, 15)});
}

// One keeper's life: each step reads a file or applies a plan, and says
// exactly these lines.
struct Step {
    // Shown by SCOPED_TRACE, to tell which step failed.
    const char* what;
    std::function<Lines(GatewayJournal&)> act;
    std::vector<std::string> said;
};

// A read with no apply after it, as when the file has no binding to apply. Unsaid then hands over
// the lines that would otherwise wait for the next report.
std::function<Lines(GatewayJournal&)> Read(std::uint32_t count, size_t fileLeftOut,
                                           std::uint32_t first = 1) {
    // Captures by value, because the step runs after this function's arguments are gone.
    return [=](GatewayJournal& journal) {
        journal.Read(Wanted(count, first), FileLeftOut(fileLeftOut), fileLeftOut);
        return journal.Unsaid();
    };
}

std::function<Lines(GatewayJournal&)> ReadThenApply(std::uint32_t count, size_t fileLeftOut,
                                                    Plan plan, std::uint32_t first = 1) {
    return [=](GatewayJournal& journal) {
        journal.Read(Wanted(count, first), FileLeftOut(fileLeftOut), fileLeftOut);
        return journal.Report(plan, kNothingFits);
    };
}

// Applies without reading, so the content stays the one read last and its left-out bindings must
// not be named again.
std::function<Lines(GatewayJournal&)> Repair(Plan plan) {
    return [=](GatewayJournal& journal) { return journal.Report(plan, kNothingFits); };
}

TEST(GatewayJournal, SaysTheBindingsLeftOutOnceForEachContent) {
    // The steps build on each other, so their order matters. For example, the first repair is
    // silent about bindings only because the step before named them, and "the address given" says
    // one subnet line because the step before it had no subnets.
    const std::vector<Step> steps = {
        {"the first apply: the file's, then the interface's", ReadThenApply(20, 2, APlan(5, 3)),
         Numbered(kAdded, 1, 5) + Numbered(kMulticast, 1, 2) + Numbered(kOffSubnet, 1, 3) +
             std::vector{Summary(5, 5)}},
        {"a repair of the same content", Repair(APlan(2, 3)),
         Numbered(kAdded, 1, 2) + std::vector{Summary(2, 5)}},
        {"the same content read again", ReadThenApply(20, 2, APlan(0, 3)), {Summary(0, 5)}},
        {"another content", ReadThenApply(20, 1, APlan(1, 1), 2),
         Numbered(kAdded, 1, 1) + Numbered(kMulticast, 1, 1) + Numbered(kOffSubnet, 1, 1) +
             std::vector{Summary(1, 2)}},
        {"20,000 bindings that fit nothing, as the interface has no address",
         ReadThenApply(20000, 0, Kept(APlan(0, 20000, {}))),
         Numbered(kOffSubnet, 1, 10) +
             std::vector<std::string>{"br-lan: and 19990 more", Utf16ToUtf8(kNothingFits)}},
        {"repaired again without an address",
         Repair(Kept(APlan(0, 20000, {}))),
         {Utf16ToUtf8(kNothingFits)}},
        {"the address given: one line for the subnets", Repair(APlan(12, 2)),
         Numbered(kAdded, 1, 10) +
             std::vector<std::string>{
                 "br-lan: and 2 more",
                 "br-lan: its IPv4 subnets changed; 2 bindings do not fit it now", Summary(12, 2)}},
        {"a second address",
         Repair(APlan(0, 2, {kOtherLan[0], kLan[0]})),
         {"br-lan: its IPv4 subnets changed; 2 bindings do not fit it now", Summary(0, 2)}},
        {"the same two subnets in another order",
         Repair(APlan(0, 2, {kLan[0], kOtherLan[0]})),
         {Summary(0, 2)}},
        {"moved to another subnet",
         Repair(APlan(0, 1, kOtherLan)),
         {"br-lan: its IPv4 subnets changed; 1 binding does not fit it now", Summary(0, 1)}},
        {"a file whose bindings are all left out", Read(0, 25),
         Numbered(kMulticast, 1, 10) + std::vector<std::string>{"br-lan: and 15 more"}},
        {"read again", Read(0, 25), {}},
    };
    // One journal for all the steps; a new one for each would forget what was said.
    GatewayJournal journal("br-lan", true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(Utf8(step.act(journal)), step.said);
    }
}

// Messages may arrive with or without the interface in front, and must leave with it exactly once.
TEST(GatewayJournal, PutsTheInterfaceInFrontOnce) {
    const GatewayJournal journal("br-lan", true);
    EXPECT_EQ(journal.WithInterface(u"netlink: No buffer space available"),
              u"br-lan: netlink: No buffer space available");
    EXPECT_EQ(journal.WithInterface(u"br-lan: cannot set the entry of 192.168.0.2"),
              u"br-lan: cannot set the entry of 192.168.0.2");
    // A name that merely begins with "br-lan" is not the prefix: the match has to include the
    // colon and the blank.
    EXPECT_EQ(journal.WithInterface(u"br-lan2: removed 192.168.0.2"),
              u"br-lan: br-lan2: removed 192.168.0.2");
}

}  // namespace
}  // namespace wksbind::cli
