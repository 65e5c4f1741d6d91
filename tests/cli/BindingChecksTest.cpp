/*
 * Feeds address texts, workstation texts and binding lists to the checks and compares the answers
 * with tables. The form tests judge one text at a time. The scan test holds ScanBindings against
 * ScanWorkstationText, which gives the same bindings as joined lines. The problem tests pass
 * FindProblems either a plain list or a BindingTable filled through ForEachBinding, which also
 * hands over the section name behind a MAC text. Problem lines are compared word for word, so a
 * change of wording must be made here too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../logic/TestFiles.h"
#include "cli/BindingChecks.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

namespace wksbind::cli {
namespace {

using wksbind::testing::ShowLines;

TEST(ParseIpv4, TakesOnlyPlainDottedAddresses) {
    const struct {
        std::u16string text;
        std::optional<std::uint32_t> address;
    } cases[] = {
        {u"192.168.0.11", 0xC0A8000Bu},
        {u"0.0.0.0", 0u},
        {u"255.255.255.255", 0xFFFFFFFFu},
        {u"10.0.0.1", 0x0A000001u},
        {u"", std::nullopt},
        {u"256.0.0.1", std::nullopt},
        {u"1.2.3", std::nullopt},
        {u"1.2.3.4.5", std::nullopt},
        {u"1.2.3.", std::nullopt},
        {u".1.2.3", std::nullopt},
        {u"1..2.3", std::nullopt},
        {u"01.2.3.4", std::nullopt},  // arp.exe reads a leading zero as octal
        {u"1.2.3.4 ", std::nullopt},
        {u" 1.2.3.4", std::nullopt},
        {u"1.2.3.1000", std::nullopt},
        {u"+1.2.3.4", std::nullopt},
        {u"1.2.3.４", std::nullopt},  // a full-width digit
        {u"host.example", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(ParseIpv4(c.text), c.address);
    }
}

// Letter case is free, but hyphens must stand at every third place: "0-01A-2B-3C-4D-5E" has the
// right 17 characters and five hyphens and still fails, because its first hyphen is one place
// early.
TEST(IsMacText, WantsSixGroupsOfTwoHexDigits) {
    const struct {
        std::u16string text;
        bool ok;
    } cases[] = {
        {u"00-1A-2B-3C-4D-5E", true},
        {u"00-1a-2b-3c-4d-ef", true},
        {u"-----", false},
        {u"00-1A-2B-3C-4D-5G", false},
        {u"00:1A:2B:3C:4D:5E", false},
        {u"00-1A-2B-3C-4D-5E ", false},
        {u"001A2B3C4D5E", false},
        {u"0-01A-2B-3C-4D-5E", false},
        {u"Ge-ne-ra-l--al", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(IsMacText(c.text), c.ok);
    }
}

// Lines may end in CR LF or a bare LF, and the last needs no end. Three of the four IP lines
// count: the one before any header, with an empty MAC text, the one with blanks and the one with
// no value. " ipaddr=" gives no binding.
TEST(ScanBindings, KeepsTheTwoPartsOfEachBindingLine) {
    const std::u16string text =
        u"IpAddr=1.1.1.1\r\n[001A2B3C4D5E] \r\nIpAddr= 10.0.0.1 \r\n ipaddr=9.9.9.9\n[AB]\nIpAddr=";
    const std::vector<Binding> parts = ScanBindings(text);
    const Lines lines = ScanWorkstationText(text);
    // A differing count ends the test here, because the loop indexes lines by the size of parts.
    ASSERT_EQ(parts.size(), lines.size());
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(parts[i].ip + u" " + parts[i].mac == lines[i]);
    EXPECT_TRUE(parts[1].ip == u" 10.0.0.1 ");
    // The header line loses its first and last characters. Here the last is the blank behind the
    // bracket, so "001A2B3C4D5E]" remains and its last two characters, "E]", make the sixth group.
    EXPECT_TRUE(parts[1].mac == u"00-1A-2B-3C-4D-E]");
    // The sixth group is the name's last two characters whatever its length, so "AB" fills the
    // first and the sixth group and leaves four empty ones between.
    EXPECT_TRUE(parts[2].mac == u"AB-----AB");
}

struct ProblemCase {
    const char* what;
    // The place in this list, counted from 1, is the number the problem lines give.
    std::vector<Binding> bindings;
    std::vector<std::string> problems;
};

// Lines about single bindings come first, in binding order: IP text, MAC text, then the batch.
// Conflicts follow, IP texts before MAC texts. Conflicts compare the texts exactly, so letter case
// makes two MAC texts differ, while a repeated pair adds nothing: with five bindings where the
// fourth repeats the first, the conflict names bindings 1, 3 and 5.
TEST(FindProblems, ReportsOneLinePerProblem) {
    const ProblemCase cases[] = {
        {"none",
         {{u"192.168.0.11", u"00-1A-2B-3C-4D-5E"}, {u"192.168.0.12", u"00-1A-2B-3C-4D-5F"}},
         {}},
        {"no bindings", {}, {}},
        {"the same binding twice is no conflict",
         {{u"192.168.0.11", u"00-1A-2B-3C-4D-5E"}, {u"192.168.0.11", u"00-1A-2B-3C-4D-5E"}},
         {}},
        {"bad IP text",
         {{u"192.168.0.256", u"00-1A-2B-3C-4D-5E"}},
         {"binding 1: IP text \"192.168.0.256\" is not a dotted IPv4 address"}},
        {"bad MAC text",
         {{u"10.0.0.1", u"Ge-ne-ra-l--al"}},
         {"binding 1: MAC text \"Ge-ne-ra-l--al\" is not six groups of two hexadecimal digits"}},
        {"IP line before any header: empty MAC text",
         {{u"10.0.0.1", u""}},
         {"binding 1: MAC text \"\" is not six groups of two hexadecimal digits"}},
        {"not batch-safe, and not an address",
         {{u"10.0.0.1&del", u"00-1A-2B-3C-4D-5E"}},
         {"binding 1: IP text \"10.0.0.1&del\" is not a dotted IPv4 address",
          "binding 1: \"10.0.0.1&del 00-1A-2B-3C-4D-5E\" is left out of the batch: it holds "
          "characters "
          "other than letters, digits, \".\", \"-\", \":\" and blanks"}},
        {"a Chinese MAC text: all three",
         {{u"10.0.0.1", u"机房-A"}},
         {"binding 1: MAC text \"机房-A\" is not six groups of two hexadecimal digits",
          "binding 1: \"10.0.0.1 机房-A\" is left out of the batch: it holds characters other than "
          "letters, digits, \".\", \"-\", \":\" and blanks"}},
        {"addresses that name no workstation, each beside its form",
         {{u"127.0.0.1", u"FF-FF-FF-FF-FF-FF"},
          {u"0.0.0.0", u"00-00-00-00-00-00"},
          {u"255.255.255.255", u"00-1A-2B-3C-4D&5E"}},
         {"binding 1: IP text \"127.0.0.1\" is a loopback address",
          "binding 1: MAC text \"FF-FF-FF-FF-FF-FF\" is a broadcast or multicast address",
          "binding 2: IP text \"0.0.0.0\" is in 0.0.0.0/8, which is no host's address",
          "binding 2: MAC text \"00-00-00-00-00-00\" is all zeros",
          "binding 3: IP text \"255.255.255.255\" is a multicast, reserved or broadcast address",
          "binding 3: MAC text \"00-1A-2B-3C-4D&5E\" is not six groups of two hexadecimal digits",
          "binding 3: \"255.255.255.255 00-1A-2B-3C-4D&5E\" is left out of the batch: it holds "
          "characters other than letters, digits, \".\", \"-\", \":\" and blanks"}},
        {"one IP text, three MAC texts; case counts",
         {{u"10.0.0.1", u"00-1A-2B-3C-4D-5E"},
          {u"10.0.0.2", u"00-1A-2B-3C-4D-60"},
          {u"10.0.0.1", u"00-1a-2b-3c-4d-5e"},
          {u"10.0.0.1", u"00-1A-2B-3C-4D-5E"},
          {u"10.0.0.1", u"00-1A-2B-3C-4D-5F"}},
         {"IP text \"10.0.0.1\" is bound to 3 different MAC texts: \"00-1A-2B-3C-4D-5E\" (binding "
          "1), "
          "\"00-1a-2b-3c-4d-5e\" (binding 3), \"00-1A-2B-3C-4D-5F\" (binding 5)"}},
        {"one MAC text, two IP texts",
         {{u"10.0.0.1", u"00-1A-2B-3C-4D-5E"}, {u"10.0.0.2", u"00-1A-2B-3C-4D-5E"}},
         {"MAC text \"00-1A-2B-3C-4D-5E\" is bound to 2 different IP texts: \"10.0.0.1\" (binding "
          "1), "
          "\"10.0.0.2\" (binding 2)"}},
        {"both kinds of conflict, per-line problems first",
         {{u"10.0.0.1", u"00-1A-2B-3C-4D-5E"},
          {u"10.0.0.1", u"00-1A-2B-3C-4D-5F"},
          {u"10.0.0.2", u"00-1A-2B-3C-4D-5F"},
          {u"x", u"00-1A-2B-3C-4D-60"}},
         {"binding 4: IP text \"x\" is not a dotted IPv4 address",
          "IP text \"10.0.0.1\" is bound to 2 different MAC texts: \"00-1A-2B-3C-4D-5E\" (binding "
          "1), "
          "\"00-1A-2B-3C-4D-5F\" (binding 2)",
          "MAC text \"00-1A-2B-3C-4D-5F\" is bound to 2 different IP texts: \"10.0.0.1\" (binding "
          "2), "
          "\"10.0.0.2\" (binding 3)"}},
    };
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Order and count are both checked, so an empty list of problems demands that nothing is
        // reported.
        EXPECT_THAT(ShowLines(FindProblems(c.bindings)), ::testing::ElementsAreArray(c.problems));
    }
}

// --check tells the MAC texts made of section names of other than twelve
// digits, as a gateway leaves them out, beside the binding's other problems.
TEST(FindProblems, NamesTheSectionOfAMacTextNotMadeOfTwelveDigits) {
    BindingTable table;
    // The section names have 12, 10 and 13 digits. The first five pairs and the last two
    // characters still make a well-formed MAC text, "001A2B0017" giving 00-1A-2B-00-17-17, so its
    // form alone cannot show the problem.
    ForEachBinding(
        u"[001A2B3C4D5E]\nIpAddr=192.168.0.1\n[001A2B0017]\nIpAddr=192.168.0.2\n"
        u"[FF1A2B0017123]\nIpAddr=127.0.0.1\n",
        SectionBindingVisitor([&](std::u16string_view ip, std::u16string_view mac,
                                  const std::u16string* partialSectionName) {
            table.Add(ip, mac, partialSectionName);
        }));
    // Binding 1 is sound and gets no line. Binding 3 gets three, since being made of a partial
    // name does not hide that its first byte, FF, is odd, which marks a multicast address.
    EXPECT_EQ(ShowLines(FindProblems(table)),
              ShowLines({u"binding 2: MAC text \"00-1A-2B-00-17-17\" is made of section "
                         u"\"[001A2B0017]\", which is not twelve hexadecimal digits",
                         u"binding 3: IP text \"127.0.0.1\" is a loopback address",
                         u"binding 3: MAC text \"FF-1A-2B-00-17-23\" is made of section "
                         u"\"[FF1A2B0017123]\", which is not twelve hexadecimal digits",
                         u"binding 3: MAC text \"FF-1A-2B-00-17-23\" is a broadcast or "
                         u"multicast address"}));
}

}  // namespace
}  // namespace wksbind::cli
