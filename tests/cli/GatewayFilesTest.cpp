// What a gateway gets of a binding list: which bindings are left out and
// why, and the bytes of each gateway file.
#include <gtest/gtest.h>

#include "../logic/TestFiles.h"
#include "IpNeighScript.h"
#include "cli/GatewayFiles.h"
#include "logic/WorkstationReader.h"

namespace wksbind::cli {
namespace {

using testing::ShowLines;

// The identity order: a count of 3 gives 0, 1, 2. These numbers start at 0, while the reasons
// shown to the user count bindings from 1.
BindingNumbers FileOrder(std::uint32_t count) {
    BindingNumbers order(count);
    for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
    return order;
}

// One list of bindings with the verdict on each. `sound` has one flag for each binding, at the
// same position, while `leftOut` may have fewer lines than bindings left out, because a conflict
// is told in one line.
struct SelectionCase {
    const char* what;
    std::vector<Binding> bindings;
    std::vector<bool> sound;
    Lines leftOut;
};

TEST(SelectForGateway, LeavesOutEveryUnsoundOrAmbiguousBindingWithItsReason) {
    // The range rows take both sides of each border: first numbers 1, 126, 128 and 223 are bound,
    // while 0, 127 and those from 224 up are left out. A MAC is a group address when the lowest
    // bit of its first byte is set: 0B is 1011 in binary and is left out, 0E is 1110 and stays.
    // All zeros is a separate reason, since that bit is clear there; 02-00-00-00-00-00 and
    // 00-00-00-00-00-01 are bound.
    const SelectionCase cases[] = {
        {"sound bindings",
         {{u"192.168.0.9", u"00-1A-2B-3C-4D-5E"}, {u"10.0.0.1", u"aa-bb-cc-dd-ee-ff"}},
         {true, true},
         {}},
        {"IP texts that are not dotted IPv4 addresses",
         {{u"", u"00-1A-2B-3C-4D-5E"},
          {u"192.168.0.013", u"00-1A-2B-3C-4D-5F"},
          {u"192.168.0.256", u"00-1A-2B-3C-4D-60"},
          {u"192.168.0.9 ", u"00-1A-2B-3C-4D-61"},
          {u"192.168.0.10&reboot", u"00-1A-2B-3C-4D-62"},
          {u"机房192.168.0.11", u"00-1A-2B-3C-4D-63"}},
         {false, false, false, false, false, false},
         {u"binding 1: IP text \"\" is not a dotted IPv4 address",
          u"binding 2: IP text \"192.168.0.013\" is not a dotted IPv4 address: a number in it has "
          u"a leading zero, which arp.exe reads as octal",
          u"binding 3: IP text \"192.168.0.256\" is not a dotted IPv4 address",
          u"binding 4: IP text \"192.168.0.9 \" is not a dotted IPv4 address: it ends in a blank",
          u"binding 5: IP text \"192.168.0.10&reboot\" is not a dotted IPv4 address",
          u"binding 6: IP text \"机房192.168.0.11\" is not a dotted IPv4 address"}},
        {"MAC texts that are not six groups of two hexadecimal digits",
         {{u"192.168.0.1", u""},
          {u"192.168.0.2", u"00:1A:2B:3C:4D:5E"},
          {u"192.168.0.3", u"00-1A-2B-3C-4D-5"},
          {u"192.168.0.4", u"00-1A-2B-3C-4D-5G"},
          {u"192.168.0.5", u"机房-A3-C4-D5-E-5E"}},
         {false, false, false, false, false},
         {u"binding 1: MAC text \"\" is not six groups of two hexadecimal digits",
          u"binding 2: MAC text \"00:1A:2B:3C:4D:5E\" is not six groups of two hexadecimal digits",
          u"binding 3: MAC text \"00-1A-2B-3C-4D-5\" is not six groups of two hexadecimal digits",
          u"binding 4: MAC text \"00-1A-2B-3C-4D-5G\" is not six groups of two hexadecimal digits",
          u"binding 5: MAC text \"机房-A3-C4-D5-E-5E\" is not six groups of two hexadecimal "
          u"digits"}},
        {"IPs that name no workstation, at the edges of each range",
         {{u"0.0.0.0", u"00-1A-2B-3C-4D-01"},
          {u"0.255.255.255", u"00-1A-2B-3C-4D-02"},
          {u"1.0.0.0", u"00-1A-2B-3C-4D-03"},
          {u"126.255.255.255", u"00-1A-2B-3C-4D-04"},
          {u"127.0.0.1", u"00-1A-2B-3C-4D-05"},
          {u"127.255.255.255", u"00-1A-2B-3C-4D-06"},
          {u"128.0.0.0", u"00-1A-2B-3C-4D-07"},
          {u"223.255.255.255", u"00-1A-2B-3C-4D-08"},
          {u"224.0.0.0", u"00-1A-2B-3C-4D-09"},
          {u"239.1.2.3", u"00-1A-2B-3C-4D-0A"},
          {u"240.0.0.1", u"00-1A-2B-3C-4D-0B"},
          {u"255.255.255.255", u"00-1A-2B-3C-4D-0C"}},
         {false, false, true, true, false, false, true, true, false, false, false, false},
         {u"binding 1: IP text \"0.0.0.0\" is in 0.0.0.0/8, which is no host's address",
          u"binding 2: IP text \"0.255.255.255\" is in 0.0.0.0/8, which is no host's address",
          u"binding 5: IP text \"127.0.0.1\" is a loopback address",
          u"binding 6: IP text \"127.255.255.255\" is a loopback address",
          u"binding 9: IP text \"224.0.0.0\" is a multicast, reserved or broadcast address",
          u"binding 10: IP text \"239.1.2.3\" is a multicast, reserved or broadcast address",
          u"binding 11: IP text \"240.0.0.1\" is a multicast, reserved or broadcast address",
          u"binding 12: IP text \"255.255.255.255\" is a multicast, reserved or broadcast "
          u"address"}},
        {"MACs that name no workstation: the group bit in either case, all zeros",
         {{u"192.168.0.1", u"FF-FF-FF-FF-FF-FF"},
          {u"192.168.0.2", u"01-00-5E-00-00-01"},
          {u"192.168.0.3", u"33-33-00-00-00-01"},
          {u"192.168.0.4", u"0b-1A-2B-3C-4D-5E"},
          {u"192.168.0.5", u"0B-1A-2B-3C-4D-5E"},
          {u"192.168.0.6", u"00-00-00-00-00-00"},
          {u"192.168.0.7", u"02-00-00-00-00-00"},
          {u"192.168.0.8", u"00-00-00-00-00-01"},
          {u"192.168.0.9", u"FE-FF-FF-FF-FF-FF"},
          {u"192.168.0.10", u"0e-1a-2b-3c-4d-5e"}},
         {false, false, false, false, false, false, true, true, true, true},
         {u"binding 1: MAC text \"FF-FF-FF-FF-FF-FF\" is a broadcast or multicast address",
          u"binding 2: MAC text \"01-00-5E-00-00-01\" is a broadcast or multicast address",
          u"binding 3: MAC text \"33-33-00-00-00-01\" is a broadcast or multicast address",
          u"binding 4: MAC text \"0b-1A-2B-3C-4D-5E\" is a broadcast or multicast address",
          u"binding 5: MAC text \"0B-1A-2B-3C-4D-5E\" is a broadcast or multicast address",
          u"binding 6: MAC text \"00-00-00-00-00-00\" is all zeros"}},
        {"an unsound IP comes before a bad MAC; an unsound binding makes no conflict",
         {{u"127.0.0.1", u"x"},
          {u"192.168.0.9", u"01-00-5E-00-00-01"},
          {u"192.168.0.9", u"00-1A-2B-3C-4D-5E"},
          {u"224.0.0.1", u"00-1A-2B-3C-4D-5E"}},
         {false, false, true, false},
         {u"binding 1: IP text \"127.0.0.1\" is a loopback address",
          u"binding 2: MAC text \"01-00-5E-00-00-01\" is a broadcast or multicast address",
          u"binding 4: IP text \"224.0.0.1\" is a multicast, reserved or broadcast address"}},
        {"both texts bad: one line, the IP text's",
         {{u"x", u"y"}},
         {false},
         {u"binding 1: IP text \"x\" is not a dotted IPv4 address"}},
        {"duplicates, also in other letter case, are no conflict",
         {{u"192.168.0.9", u"00-1A-2B-3C-4D-5E"},
          {u"192.168.0.9", u"00-1a-2b-3c-4d-5e"},
          {u"192.168.0.9", u"00-1A-2B-3C-4D-5E"}},
         {true, true, true},
         {}},
        {"an IP bound to two MACs leaves out every binding involved",
         {{u"192.168.0.9", u"00-1A-2B-3C-4D-5E"},
          {u"192.168.0.10", u"00-1A-2B-3C-4D-60"},
          {u"192.168.0.9", u"00-1A-2B-3C-4D-5F"},
          {u"192.168.0.9", u"00-1a-2b-3c-4d-5e"}},
         {false, true, false, false},
         {u"bindings 1, 3, 4: IP text \"192.168.0.9\" is bound to 2 different MAC texts: "
          u"\"00-1A-2B-3C-4D-5E\" (binding 1), \"00-1A-2B-3C-4D-5F\" (binding 3)"}},
        {"a MAC bound to two IPs, told apart by letter case only",
         {{u"192.168.0.9", u"00-1a-2b-3c-4d-5e"},
          {u"192.168.0.10", u"00-1A-2B-3C-4D-5E"},
          {u"192.168.0.11", u"00-1A-2B-3C-4D-5F"}},
         {false, false, true},
         {u"bindings 1, 2: MAC text \"00-1a-2b-3c-4d-5e\" is bound to 2 different IP texts: "
          u"\"192.168.0.9\" (binding 1), \"192.168.0.10\" (binding 2)"}},
        {"a binding in both kinds of conflict: named once, by the IP's",
         {{u"192.168.0.9", u"00-1A-2B-3C-4D-5E"},
          {u"192.168.0.9", u"00-1A-2B-3C-4D-5F"},
          {u"192.168.0.10", u"00-1A-2B-3C-4D-5F"}},
         {false, false, false},
         {u"bindings 1, 2: IP text \"192.168.0.9\" is bound to 2 different MAC texts: "
          u"\"00-1A-2B-3C-4D-5E\" (binding 1), \"00-1A-2B-3C-4D-5F\" (binding 2)",
          u"binding 3: MAC text \"00-1A-2B-3C-4D-5F\" is bound to 2 different IP texts: "
          u"\"192.168.0.9\" (binding 2), \"192.168.0.10\" (binding 3)"}},
        {"a binding left out for its form makes no conflict",
         {{u"192.168.0.9", u"00-1A-2B-3C-4D-5E"},
          {u"192.168.0.9", u"00-1A-2B-3C-4D"},
          {u"192.168.0.09", u"00-1A-2B-3C-4D-5E"}},
         {true, false, false},
         {u"binding 2: MAC text \"00-1A-2B-3C-4D\" is not six groups of two hexadecimal digits",
          u"binding 3: IP text \"192.168.0.09\" is not a dotted IPv4 address: a number in it has a "
          u"leading zero, which arp.exe reads as octal"}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // For conflicts, MAC texts are compared without regard to letter case. In the row with
        // bindings 1, 3 and 4, the fourth repeats the first in small letters, so the line speaks
        // of 2 different MACs and names each by its first binding. All three bindings are left
        // out, as nothing tells which MAC is right.
        const GatewaySelection selection = SelectForGateway(c.bindings);
        EXPECT_EQ(selection.sound, c.sound);
        // The lines are compared in order too. A binding in both kinds of conflict heads only the
        // IP's line: the MAC's line then starts with "binding 3" alone, yet still lists binding 2
        // among the partners, so the reader sees what binding 3 collides with.
        EXPECT_EQ(ShowLines(selection.leftOut), ShowLines(c.leftOut));
    }
}

// The table of a workstation file's text, as --apply reads it: with the
// section names of MAC texts not made of twelve characters.
BindingTable TableOfText(std::u16string_view text) {
    BindingTable table;
    // The MAC text alone cannot show that its section name had the wrong length, as it has six
    // groups either way. The visitor therefore passes the section name along, and the table keeps
    // the two together for SelectForGateway.
    ForEachBinding(text, SectionBindingVisitor([&](std::u16string_view ip, std::u16string_view mac,
                                                   const std::u16string* partialSectionName) {
                       table.Add(ip, mac, partialSectionName);
                   }));
    return table;
}

// A section name of other than twelve digits makes a MAC text of six groups
// that no machine may have: the reader cuts or repeats its digits.
TEST(SelectForGateway, BindsOnlyMacTextsMadeOfTwelveDigitSectionNames) {
    // The expected texts show how six groups come about: five from the first ten characters, the
    // sixth from the last two. "001A2B0017" gives 00-1A-2B-00-17-17, with the last pair repeated.
    // "001A2B00171" ends in 71, sharing a digit with the group before, and "001A2B0017123" ends in
    // 23, with a digit dropped. Each result looks like a sound MAC, so only the section name can
    // give it away.
    const struct {
        const char* what;
        std::u16string text;
        std::vector<bool> sound;
        Lines leftOut;
    } cases[] = {
        {"twelve digits, in either case",
         u"[001A2B3C4D5E]\r\nIpAddr=192.168.0.1\r\n[001a2b3c4d5f]\r\nIpAddr=192.168.0.2\r\n",
         {true, true},
         {}},
        {"ten, eleven and thirteen digits, each section with two IP lines",
         u"[001A2B0017]\r\nIpAddr=192.168.0.1\r\nIpAddr=192.168.0.2\r\n"
         u"[001A2B00171]\r\nIpAddr=192.168.0.3\r\n"
         u"[001A2B0017123]\r\nIpAddr=192.168.0.4\r\n"
         u"[001A2B3C4D5E]\r\nIpAddr=192.168.0.5\r\n",
         {false, false, false, false, true},
         {u"binding 1: MAC text \"00-1A-2B-00-17-17\" is made of section \"[001A2B0017]\", "
          u"which is not twelve hexadecimal digits",
          u"binding 2: MAC text \"00-1A-2B-00-17-17\" is made of section \"[001A2B0017]\", "
          u"which is not twelve hexadecimal digits",
          u"binding 3: MAC text \"00-1A-2B-00-17-71\" is made of section \"[001A2B00171]\", "
          u"which is not twelve hexadecimal digits",
          u"binding 4: MAC text \"00-1A-2B-00-17-23\" is made of section \"[001A2B0017123]\", "
          u"which is not twelve hexadecimal digits"}},
        {"a cut name makes no conflict with the whole one it repeats",
         u"[001A2B3C4D5E]\r\nIpAddr=192.168.0.1\r\n[001A2B3C4D5E5E]\r\nIpAddr=192.168.0.2\r\n",
         {true, false},
         {u"binding 2: MAC text \"00-1A-2B-3C-4D-5E\" is made of section \"[001A2B3C4D5E5E]\", "
          u"which is not twelve hexadecimal digits"}},
        {"a name that is no MAC text at all keeps its own reason",
         u"[001A2B3C4D]\r\nIpAddr=192.168.0.1\r\n[001A2B3C4D5G]\r\nIpAddr=192.168.0.2\r\n"
         u"IpAddr=127.0.0.1\r\n",
         {false, false, false},
         {u"binding 1: MAC text \"00-1A-2B-3C-4D-4D\" is made of section \"[001A2B3C4D]\", "
          u"which is not twelve hexadecimal digits",
          u"binding 2: MAC text \"00-1A-2B-3C-4D-5G\" is not six groups of two hexadecimal digits",
          u"binding 3: IP text \"127.0.0.1\" is a loopback address"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the row with the cut name, both sections give the MAC 00-1A-2B-3C-4D-5E with
        // different IPs. The second is left out for its name before conflicts are looked for, so
        // the first stays bound. In the last row a twelve-character name with a "G" gets the
        // ordinary reason for a bad MAC, and the loopback IP under it is again reported first.
        const GatewaySelection selection = SelectForGateway(TableOfText(c.text));
        EXPECT_EQ(selection.sound, c.sound);
        EXPECT_EQ(ShowLines(selection.leftOut), ShowLines(c.leftOut));
    }
}

// One line for the conflict, however many bindings it leaves out: their
// numbers once, the first ten partners.
TEST(SelectForGateway, ALongConflictIsOneLineNamingItsFirstTenPartners) {
    std::vector<Binding> bindings;
    for (int n = 1; n <= 12; ++n) {
        bindings.push_back({u"10.0.0." + Utf8ToUtf16(std::to_string(n)), u"00-1A-2B-3C-4D-5E"});
    }
    const GatewaySelection selection = SelectForGateway(bindings);
    // ASSERT and not EXPECT, because back() below must not be called on an empty list.
    ASSERT_EQ(selection.leftOut.size(), 1u);
    // A long run of numbers is drawn together as "1-12"; in the table above two neighbours are
    // still written "1, 2". The count is that of all partners, not of those named.
    std::u16string expected =
        u"bindings 1-12: MAC text \"00-1A-2B-3C-4D-5E\" is bound to 12 different IP texts: ";
    for (int n = 1; n <= 10; ++n) {
        expected += u"\"10.0.0." + Utf8ToUtf16(std::to_string(n)) + u"\" (binding " +
                    Utf8ToUtf16(std::to_string(n)) + u"), ";
    }
    // 12 partners less the 10 named leaves 2. The loop ends each partner with a comma and a blank,
    // so this follows on directly.
    expected += u"and 2 more";
    EXPECT_EQ(testing::Show(selection.leftOut.back()), testing::Show(expected));
}

// The part of the script in front of the bindings, for one interface. The name must be the same as
// the one given to BuildGatewayFile below, or the scripts will differ.
const std::string kScriptBefore = testing::IpNeighScriptBefore("lan.1_x-y");

TEST(BuildGatewayFile, WritesEachSoundBindingOnceInTheGivenOrder) {
    // Numbers 0 and 3 are the same binding in different letter case, so one of the two must be
    // dropped. Number 1 is the unsound one.
    const std::vector<Binding> bindings = {
        {u"192.168.0.9", u"00-1A-2B-3C-4D-5E"},  {u"bad", u"00-1A-2B-3C-4D-5F"},
        {u"10.0.0.1", u"AA-bb-CC-dd-EE-ff"},     {u"192.168.0.9", u"00-1a-2b-3c-4d-5e"},
        {u"192.168.0.10", u"00-1A-2B-3C-4D-60"},
    };
    // Set by hand rather than taken from SelectForGateway, so this test does not depend on how
    // bindings are judged.
    const std::vector<bool> sound = {true, false, true, true, true};
    const BindingNumbers order = {4, 3, 2, 1, 0};
    // The MACs come out in small letters and with ":" in all three formats, whatever the case in
    // the list: "AA-bb-CC-dd-EE-ff" becomes aa:bb:cc:dd:ee:ff. An ethers line puts the MAC first,
    // while the script's lines start with the IP.
    const struct {
        Format format;
        std::string bytes;
    } cases[] = {
        {Format::Ethers,
         "00:1a:2b:3c:4d:60 192.168.0.10\n00:1a:2b:3c:4d:5e 192.168.0.9\n"
         "aa:bb:cc:dd:ee:ff 10.0.0.1\n"},
        {Format::Dnsmasq,
         "dhcp-host=00:1a:2b:3c:4d:60,192.168.0.10\ndhcp-host=00:1a:2b:3c:4d:5e,192.168.0.9\n"
         "dhcp-host=aa:bb:cc:dd:ee:ff,10.0.0.1\n"},
        {Format::IpNeigh, kScriptBefore +
                              "192.168.0.10 00:1a:2b:3c:4d:60\n"
                              "192.168.0.9 00:1a:2b:3c:4d:5e\n"
                              "10.0.0.1 aa:bb:cc:dd:ee:ff\n" +
                              testing::IpNeighScriptAfter()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        // Compared byte for byte, so line ends count as well: a plain "\n" and no "\r", also
        // behind the last line.
        EXPECT_EQ(BuildGatewayFile(c.format, bindings, order, sound, "lan.1_x-y"), c.bytes);
    }
}

TEST(BuildGatewayFile, NothingSoundGivesAnEmptyFileOrAScriptThatDoesNothing) {
    const std::vector<Binding> bindings = {{u"bad", u"00-1A-2B-3C-4D-5F"}};
    // These two formats name no interface, so the name may be empty.
    EXPECT_EQ(BuildGatewayFile(Format::Ethers, bindings, FileOrder(1), {false}, ""), "");
    // No bindings at all must give the same as bindings of which none is sound.
    EXPECT_EQ(BuildGatewayFile(Format::Dnsmasq, {}, {}, {}, ""), "");
    // The script is cut down to its first two lines and runs no command on the table, so a list
    // without a sound binding leaves the gateway as it was. It remains a valid script and ends
    // with success.
    EXPECT_EQ(BuildGatewayFile(Format::IpNeigh, bindings, FileOrder(1), {false}, "br-lan"),
              "#!/bin/sh\nset -e\n");
}

}  // namespace
}  // namespace wksbind::cli
