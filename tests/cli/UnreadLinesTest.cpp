/*
 * These tests run scan results through ShowLines and compare them with expected messages put
 * together here, list against list, so a missing, extra or misplaced message fails. The same bytes
 * go in whole through FindUnreadLines and in pieces through an UnreadLineScan, and both ways must
 * name the same lines. Larger generated texts move line breaks and near-miss lines across block
 * and piece borders. The last test checks the message for an IP text that is not dotted IPv4.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../logic/TestFiles.h"
#include "cli/BindingChecks.h"
#include "cli/UnreadLines.h"
#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

using wksbind::testing::ShowLines;

// Compared word for word, leading blank included: it follows straight after the closing quote of
// the line's text.
constexpr char kMustBegin[] =
    " gives no binding: only a line that begins exactly with \"IpAddr=\" gives one";
constexpr char kNoAddressLine[] =
    " is named like a MAC address but gives no binding: none of its lines begins exactly "
    "with \"IpAddr=\"";

std::string Unread(int line, const std::string& section, const std::string& text) {
    return "line " + std::to_string(line) +
           (section.empty() ? "" : ", section \"[" + section + "]\"") + ": \"" + text + "\"" +
           kMustBegin;
}

// The number is that of the section's header line, since there is no address line to point at.
std::string Unbound(int line, const std::string& section) {
    return "line " + std::to_string(line) + ": section \"[" + section + "]\"" + kNoAddressLine;
}

// The same bytes in pieces of `size`.
std::vector<std::string> InPieces(std::string_view bytes, size_t size) {
    // substr cuts the last piece short where the bytes run out. What is still open then, such as a
    // last line without a break, is settled by Finish, so it must come after the last Take.
    UnreadLineScan scan;
    for (size_t at = 0; at < bytes.size(); at += size) scan.Take(bytes.substr(at, size));
    return ShowLines(scan.Finish());
}

// What the reader passes over that looks meant as a binding; the lines it
// takes, other keys and other sections are not named.
TEST(FindUnreadLines, NamesAddressLinesTheReaderDoesNotTakeAndMacSectionsWithoutOne) {
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> found;
    } cases[] = {
        {"a sound file",
         "[001A2B3C4D5E]\r\nName=PC1\r\nIpAddr=192.168.0.9\r\n[General]\r\nServer=1\r\n",
         {}},
        {"blanks around the =, another case, a blank before",
         "[001A2B3C4D5E]\r\nIpAddr = 192.168.0.21\r\n[001A2B3C4D5F]\r\nIPADDR=192.168.0.22\r\n"
         "[001A2B3C4D60]\r\n\tIpAddr=192.168.0.23\r\n",
         {Unread(2, "001A2B3C4D5E", "IpAddr = 192.168.0.21"),
          Unread(4, "001A2B3C4D5F", "IPADDR=192.168.0.22"),
          Unread(6, "001A2B3C4D60", "\tIpAddr=192.168.0.23")}},
        {"before any section, and in a section not named like a MAC",
         "ipaddr=1.2.3.4\n[General]\nIpAddr =5.6.7.8\n",
         {Unread(1, "", "ipaddr=1.2.3.4"), Unread(3, "General", "IpAddr =5.6.7.8")}},
        {"a MAC section without an address line, and one whose line was named",
         "[001A2B3C4D5E]\nName=PC1\n[001A2B3C4D5F]\nIpAddr = 1.2.3.4\n[001a2b3c4d60]",
         {Unbound(1, "001A2B3C4D5E"), Unread(4, "001A2B3C4D5F", "IpAddr = 1.2.3.4"),
          Unbound(5, "001a2b3c4d60")}},
        {"other keys and values that hold IpAddr",
         "[001A2B3C4D5E]\nIpAddr=1.2.3.4\nMyIpAddr=1\nIpAddress=2\nName=IpAddr=3\nIp Addr=4\n"
         "IpAddr\n",
         {}},
        {"names not like a MAC: eleven digits, a letter that is no digit, thirteen",
         "[001A2B3C4D5]\n[001A2B3C4D5G]\n[001A2B3C4D5E1]\n",
         {}},
        {"line ends: CR LF, a lone CR, a lone LF, none at the end",
         "[001A2B3C4D5E]\r\rIpAddr =1\n\r\nIPADDR=2",
         {Unread(3, "001A2B3C4D5E", "IpAddr =1"), Unread(5, "001A2B3C4D5E", "IPADDR=2")}},
        {"the first NUL ends the text",
         std::string("[001A2B3C4D5E]\nIpAddr=1\n\0IpAddr =2\n", 35),
         {}},
        {"UTF-8 behind its mark",
         "\xEF\xBB\xBF[机房001]\nIpAddr = 10.0.0.1\n",
         {Unread(2, "机房001", "IpAddr = 10.0.0.1")}},
        {"UTF-16LE",
         std::string("\xFF\xFE[\0"
                     "0\0"
                     "0\0"
                     "1\0"
                     "A\0"
                     "2\0"
                     "B\0"
                     "3\0"
                     "C\0"
                     "4\0"
                     "D\0"
                     "5\0"
                     "E\0"
                     "]\0\n\0"
                     "I\0"
                     "P\0"
                     "A\0"
                     "D\0"
                     "D\0"
                     "R\0"
                     "=\0"
                     "1\0\n\0",
                     2 + 2 * 24),
         {Unread(2, "001A2B3C4D5E", "IPADDR=1")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT(ShowLines(FindUnreadLines(c.bytes)), ::testing::ElementsAreArray(c.found));
        // Cut anywhere, a line across pieces: the same.
        for (size_t size : {1, 2, 3, 5, 16, 17}) {
            // Size 1 parts every CR from its LF and cuts inside the byte order mark; odd sizes
            // also cut UTF-16 units in half.
            SCOPED_TRACE(size);
            EXPECT_THAT(InPieces(c.bytes, size), ::testing::ElementsAreArray(c.found));
        }
    }
}

// Long lines and many of them: the SIMD blocks and what crosses them.
TEST(FindUnreadLines, CountsLinesOverLongTextsAndBlocks) {
    std::string bytes;
    for (int n = 0; n < 1000; ++n) {
        // Every tenth name has eleven digits and so is no MAC name. The Name values grow from 0 to
        // 39 characters, which shifts the later lines against the blocks.
        bytes += "[001A2B3C4D" + std::string(n % 10 == 0 ? "5" : "5E") +
                 "]\r\nName=" + std::string(static_cast<size_t>(n % 40), 'x') + "\r\n";
        // All other address lines are exact and end in a lone CR, with the next header's bracket
        // right behind it.
        bytes += n % 100 == 7 ? "IpAddr = 1.2.3.4\n" : "IpAddr=1.2.3.4\r";
    }
    std::vector<std::string> found;
    for (int n = 7; n < 1000; n += 100) {
        found.push_back(Unread(3 * n + 3, "001A2B3C4D5E", "IpAddr = 1.2.3.4"));
    }
    EXPECT_THAT(ShowLines(FindUnreadLines(bytes)), ::testing::ElementsAreArray(found));
    // 4093 is three less than a multiple of 16, so each cut falls at another offset within a
    // block.
    EXPECT_THAT(InPieces(bytes, 4093), ::testing::ElementsAreArray(found));
}

// Line breaks and candidates at every offset of the blocks the scan takes at
// once (16 and 32 bytes): CR LF, a lone CR and a lone LF in turn.
TEST(FindUnreadLines, CountsLinesWhereverTheBlocksEnd) {
    const char* const ends[] = {"\r\n", "\r", "\n"};
    // Forty paddings reach past 32, so the text behind the first line starts at every offset of a
    // 32-byte block.
    for (size_t pad = 0; pad < 40; ++pad) {
        SCOPED_TRACE(pad);
        std::string bytes = std::string(pad, 'x') + "\r\n";
        std::vector<std::string> found;
        for (int n = 0; n < 20; ++n) {
            // No line end stands directly before another one here, so a lone CR never pairs up
            // with a following LF and the count stays at three lines a round.
            bytes += std::string("[001A2B3C4D5E]") + ends[n % 3] +
                     "Name=" + std::string(static_cast<size_t>(n * 3), 'x') + ends[(n + 1) % 3] +
                     "IpAddr =1" + ends[(n + 2) % 3];
            found.push_back(Unread(3 * n + 4, "001A2B3C4D5E", "IpAddr =1"));
        }
        EXPECT_THAT(ShowLines(FindUnreadLines(bytes)), ::testing::ElementsAreArray(found));
        EXPECT_THAT(InPieces(bytes, 33), ::testing::ElementsAreArray(found));
    }
}

// A file in code page 936 is looked at in its bytes: its section names are
// shown decoded.
TEST(FindUnreadLines, ShowsTextsOfACodePage) {
    platform::OverrideAnsiCodePage(936);
    const Lines found = FindUnreadLines("[\xBB\xFA\xB7\xBF]\r\nIpAddr =1.2.3.4\r\n");
    // Set back before the check, so that the override does not reach into other tests; the found
    // lines already hold the decoded name.
    platform::OverrideAnsiCodePage(0);
    EXPECT_THAT(ShowLines(found), ::testing::ElementsAre(Unread(2, "机房", "IpAddr =1.2.3.4")));
}

// Why an IP text is not a dotted IPv4 address, where a plain reason shows.
TEST(NotDottedIpv4Text, SaysWhyWhereItCan) {
    // A reason is expected only for some texts: "192.168.00" has a leading zero too, but with
    // three numbers it gets the bare message, as does the empty text.
    const struct {
        std::u16string ip;
        std::string reason;
    } cases[] = {
        {u"192.168.000.19", ": a number in it has a leading zero, which arp.exe reads as octal"},
        {u"192.168.0.013", ": a number in it has a leading zero, which arp.exe reads as octal"},
        {u"192.168.0.101 ", ": it ends in a blank"},
        {u"192.168.0.101\t", ": it ends in a blank"},
        {u" 192.168.0.101", ": it begins with a blank"},
        {u"192.168.0.0101", ""},  // four digits
        {u"192.168.0.256", ""},
        {u"192.168.0", ""},
        {u"192.168.00", ""},
        {u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.ip));
        EXPECT_EQ(Utf16ToUtf8(NotDottedIpv4Text(c.ip)),
                  "IP text \"" + Utf16ToUtf8(c.ip) + "\" is not a dotted IPv4 address" + c.reason);
    }
}

}  // namespace
}  // namespace wksbind::cli
