// The gateway files applied to a real Linux kernel: each case writes the three
// files with the built wksbind-cli, and apply-gateway-files loads them in a
// network namespace of its own (ip-neigh run with sh, ethers with arp -f,
// dnsmasq checked and started). The interface's neighbour table must then
// hold exactly the written bindings, each PERMANENT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>

#include "../logic/TestFiles.h"
#include "CliProcess.h"
#include "IpNeighScript.h"
#include "bench/WorkstationFiles.h"
#include "cli/Cli.h"

namespace wksbind {
namespace {

using testing::CliOutcome;
using testing::ReadBytes;
using testing::ScratchFolder;

// A binding as the gateway holds it: "192.168.0.9", "00:1a:2b:3c:4d:5e".
struct Neighbour {
    std::string ip, mac;
};

struct KernelCase {
    // Also becomes the test's name, so it must be unique and hold only letters and digits.
    std::string name;
    // A function, so that a large file is made or a fixture read when the case runs, not while the
    // table of cases is being built.
    std::function<std::string()> workstationFile;
    std::vector<std::u16string> options;              // besides --format, --interface and -o
    std::function<std::vector<Neighbour>()> written;  // in the order written
    // Empty means that every binding was written or merged; the expected exit statuses and the
    // left-out count are worked out from this text, too.
    std::string leftOut;                              // standard error
    std::vector<std::string> addresses;               // of the interface
    std::string range;                                // dnsmasq's dhcp-range
    // Last and with a default, so that a case names it only when it tests another name.
    std::string interfaceName = "br-lan";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KernelCase. Without it a failure would print the case as raw bytes.
void PrintTo(const KernelCase& c, std::ostream* os) {
    *os << c.name;
}

// Ends every line with CRLF, the last one included.
std::string Crlf(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";  // the paths and names here hold no quote
}

// Why the namespace cannot be made here, or nothing when it can.
std::string WhyNoNamespace() {
    // Stops at the first tool missing and names it, so that a skipped test says what to install.
    for (const char* tool : {"unshare", "ip", "arp", "dnsmasq", "timeout", "sh"}) {
        const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) != 0) return std::string(tool) + " is not installed";
    }
    // Having the tools does not give the right to use them, so a namespace is really made, with
    // `true` run in it.
    if (std::system("unshare --net --pid --fork --kill-child true >/dev/null 2>&1") != 0) {
        return "no network namespace can be made here (needs root and unshare)";
    }
    return {};
}

// The table after the file was applied; `mark` ends the line of each entry
// of wksbind-cli's own (" proto 205").
std::set<std::string> Expected(const std::vector<Neighbour>& written, const std::string& mark) {
    // A set, as the kernel's order of entries is of no interest here.
    std::set<std::string> table;
    for (const Neighbour& n : written) {
        table.insert(n.ip + " lladdr " + n.mac + " PERMANENT" + mark);
    }
    return table;
}

// `ip neigh show` lines with their blanks made single and trailing ones gone.
std::set<std::string> TableIn(const std::string& text) {
    std::set<std::string> table;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Reading word by word drops the blanks, and the words are joined again with one between
        // them. A line ending in "PERMANENT " thus equals the expected one, and a line of blanks
        // adds nothing.
        std::istringstream words(line);
        std::string word, normal;
        while (words >> word) normal += (normal.empty() ? "" : " ") + word;
        if (!normal.empty()) table.insert(normal);
    }
    return table;
}

// The file's bytes; of the ip-neigh script (whose whole text
// GatewayFilesTest holds) the part after its program: the bindings.
std::string FileBytes(const std::string& format, const std::vector<Neighbour>& written) {
    std::string bytes;
    for (const Neighbour& n : written) {
        // The order differs by format: ethers and dnsmasq put the MAC first, the ip-neigh script
        // the address.
        if (format == "ethers") bytes += n.mac + " " + n.ip + "\n";
        if (format == "dnsmasq") bytes += "dhcp-host=" + n.mac + "," + n.ip + "\n";
        if (format == "ip-neigh") bytes += n.ip + " " + n.mac + "\n";
    }
    // Without bindings the result stays empty in all three formats; BindingsOfScript gives the
    // same for a script that has nothing but its head.
    if (format == "ip-neigh" && !bytes.empty()) bytes += testing::IpNeighScriptAfter();
    return bytes;
}

// Checks the start of the script and returns what follows its program, so that it can be compared
// with FileBytes. The program between the two is not looked at here.
std::string BindingsOfScript(const std::string& script, const std::string& interfaceName) {
    const std::string head = "#!/bin/sh\nset -e\n";
    // With no binding written the script is these two lines alone, and has neither a device nor a
    // table to work on.
    if (script == head) return {};
    const std::string start = "dev=" + interfaceName + " mark=205\n";
    const std::string bindingsAfter = "' - \"$work/table\" >\"$work/commands\" <<'BINDINGS'\n";
    const size_t after = script.find(bindingsAfter);
    // compare takes at most the characters there are, so a script shorter than the expected start
    // counts as different and does not throw.
    if (script.compare(0, head.size() + start.size(), head + start) != 0 ||
        after == std::string::npos) {
        // This text cannot equal the expected bindings, so the caller's comparison fails.
        return "not an ip-neigh script:\n" + script;
    }
    // Includes what closes the list of bindings, which FileBytes adds through IpNeighScriptAfter.
    return script.substr(after + bindingsAfter.size());
}

// The bindings a left-out report names: one a "binding N: " line, and as
// many as "bindings N, M: " lists (the cases' conflicts have no runs).
size_t BindingsLeftOut(const std::string& report) {
    size_t count = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // Only the part before the first colon is searched for commas, as the texts quoted after
        // it list bindings with commas of their own.
        const std::string numbers = line.substr(0, line.find(':'));
        // "bindings 11, 12: " has one comma and counts 2; a "binding N: " line counts 1. In
        // EveryLeftOutReason nine single lines and two pairs make 13, which with the 2 written are
        // the file's 15 bindings.
        count += line.compare(0, 9, "bindings ") == 0
                     ? 1 + static_cast<size_t>(std::count(numbers.begin(), numbers.end(), ','))
                     : 1;
    }
    return count;
}

class GatewayOnAKernel : public ::testing::TestWithParam<KernelCase> {};

TEST_P(GatewayOnAKernel, TableHoldsExactlyTheWrittenBindings) {
    // Static, so the tools are probed once for all cases run by this process.
    static const std::string whyNot = WhyNoNamespace();
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    const KernelCase& c = GetParam();
    const ScratchFolder scratch;
    const std::u16string input = scratch.Write(u"wks.ini", c.workstationFile());
    // Made once and used for the three files, the summary and the four tables.
    const std::vector<Neighbour> written = c.written();

    for (const std::string format : {"ip-neigh", "ethers", "dnsmasq"}) {
        SCOPED_TRACE(format);
        std::vector<std::u16string> args = {u"--format", Utf8ToUtf16(format), u"-o",
                                            scratch.Path(Utf8ToUtf16(format))};
        // Only this format is given the interface, as only its script names a device.
        if (format == "ip-neigh") {
            args.insert(args.end(), {u"--interface", Utf8ToUtf16(c.interfaceName)});
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(input);
        const CliOutcome outcome = testing::RunCliProcess(args, scratch);
        // Bindings left out are reported through the status, yet the file is still written with
        // the others, as the next checks show.
        EXPECT_EQ(outcome.status, c.leftOut.empty() ? cli::kDone : cli::kProblemsFound);
        EXPECT_EQ(outcome.err, c.leftOut);
        std::string bytes = ReadBytes(scratch.Path(Utf8ToUtf16(format)));
        if (format == "ip-neigh") bytes = BindingsOfScript(bytes, c.interfaceName);
        // Not EXPECT_EQ, which would print both texts in full; one case has 20000 lines.
        EXPECT_TRUE(bytes == FileBytes(format, written)) << "the file differs";
    }
    // With exec the shell is replaced by wksbind-cli, so the status and any signal are those of
    // the program itself.
    std::string apply = "exec " + Quoted(WKSBIND_CLI_EXE) + " --apply " + Quoted(c.interfaceName);
    for (const std::u16string& option : c.options) {
        // --sort and its value are for the written files and are not passed to --apply. The table
        // is compared as a set, so the order makes no difference to it. Other options, such as
        // --codepage 936, are passed on, since the input is read again.
        if (option != u"--sort" && option != u"ip") apply += " " + Quoted(testing::Show(option));
    }
    // Left in the scratch folder, which is handed to apply-gateway-files below.
    scratch.Write(u"apply-command", apply + " " + Quoted(testing::Show(input)) + "\n");

    const std::string folder = scratch.Root().string();
    // After 900 seconds timeout ends the command, and 10 seconds later kills it if it is still
    // there, so a hanging tool cannot block the test run.
    std::string command = "timeout --kill-after=10 900 " + Quoted(WKSBIND_APPLY_GATEWAY_FILES) +
                          " " + Quoted(folder) + " " + Quoted(c.interfaceName) + " " +
                          Quoted(c.range);
    // The addresses come last because their number varies: one or two in these cases.
    for (const std::string& address : c.addresses) command += " " + Quoted(address);
    command += " >" + Quoted(folder + "/apply.log") + " 2>&1";
    // ASSERT, not EXPECT: the checks below read files that exist only after a complete run. The
    // log tells why it failed.
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(scratch.Path(u"apply.log"));

    // Expected of the second apply, which finds the table already as wanted: all bindings are
    // unchanged. For EveryLeftOutReason this is 2 unchanged, 13 left out.
    const std::string summary = c.interfaceName + ": 0 added, 0 changed, 0 removed, " +
                                std::to_string(written.size()) + " unchanged, " +
                                std::to_string(BindingsLeftOut(c.leftOut)) + " left out\n";
    // A file without a binding to apply leaves the table alone (here: empty).
    const std::string nothing = c.interfaceName + ": \"" + testing::Show(input) +
                                "\" holds no binding to apply; the table is kept as it is.\n";
    // --apply's lines each start with the interface.
    std::string leftOut;
    // Takes the report one line at a time and puts the interface in front of each. Every line must
    // end in a newline: `end` is one past it, and this is what moves the loop on.
    for (size_t at = 0; at < c.leftOut.size();) {
        const size_t end = c.leftOut.find('\n', at) + 1;
        leftOut += c.interfaceName + ": " + c.leftOut.substr(at, end - at);
        at = end;
    }
    // The left-out bindings are named again by the second apply, since each --apply is a process
    // of its own. The last line is the summary, or the notice that the table was kept when no
    // binding could be used.
    EXPECT_EQ(ReadBytes(scratch.Path(u"apply-2")), leftOut + (written.empty() ? nothing : summary));
    // No binding to apply is a failure even though the files were written with status
    // kProblemsFound. Otherwise the status is the same as for writing a file.
    const int applyStatus = written.empty()     ? cli::kFailed
                            : c.leftOut.empty() ? cli::kDone
                                                : cli::kProblemsFound;
    // The first apply changes the table and the second finds nothing to do, but both must end with
    // the same status.
    for (const char16_t* status : {u"apply-1-status", u"apply-2-status"}) {
        EXPECT_EQ(ReadBytes(scratch.Path(status)), std::to_string(applyStatus) + "\n") << status;
    }

    for (const char16_t* table :
         {u"table-ip-neigh", u"table-apply", u"table-ethers", u"table-dnsmasq"}) {
        SCOPED_TRACE(testing::Show(table));
        // A comparison as string_view compares the characters; two plain pointers would compare
        // addresses.
        const bool own = table == std::u16string_view(u"table-ip-neigh") ||
                         table == std::u16string_view(u"table-apply");
        // Entries made by the script or by --apply carry the mark, the same number as "mark=205"
        // in the script. Those that arp or dnsmasq lead to are expected without it.
        const std::set<std::string> expected = Expected(written, own ? " proto 205" : "");
        const std::set<std::string> actual = TableIn(ReadBytes(scratch.Path(table)));
        // Compared first, so that a large table that differs at least shows both sizes.
        EXPECT_EQ(actual.size(), expected.size());
        // Up to 100 entries both sets are printed when they differ; above that only the fact is
        // reported.
        if (expected.size() <= 100) {
            EXPECT_EQ(actual, expected);
        } else {
            EXPECT_TRUE(actual == expected) << "the table differs";
        }
    }
}

// The workstations of wksbind-make-workstations: 10.x.y.z, 00-1A-2B-nnnnnn.
std::vector<Neighbour> GeneratedWorkstations(unsigned count) {
    std::vector<Neighbour> neighbours;
    for (unsigned n = 1; n <= count; ++n) {
        char ip[32], mac[32];
        std::snprintf(ip, sizeof ip, "10.%u.%u.%u", (n >> 16) & 255, (n >> 8) & 255, n & 255);
        std::snprintf(mac, sizeof mac, "00:1a:2b:%02x:%02x:%02x", (n >> 16) & 255, (n >> 8) & 255,
                      n & 255);
        neighbours.push_back({ip, mac});
    }
    return neighbours;
}

// Wraps a fixed list for KernelCase::written. The function holds its own copy, as it is called
// long after the table of cases was built.
std::function<std::vector<Neighbour>()> Just(std::vector<Neighbour> neighbours) {
    return [neighbours] { return neighbours; };
}

// The same for a file's content.
std::function<std::string()> Bytes(std::string bytes) {
    return [bytes] { return bytes; };
}

const std::vector<std::string> kLan = {"192.168.0.254/24"};
const char kLanRange[] = "192.168.0.100,192.168.0.200";

// The reports show how a section name becomes a MAC text: five pairs from the front, then the last
// two characters, so "1A2B3C" gives "1A-2B-3C---3C" and "General" gives "Ge-ne-ra-l--al". An
// IpAddr before any section has an empty MAC. Bindings that conflict are all left out, while
// repeats of the same pair, in either case of letters, are written once and not reported.
const KernelCase kCases[] = {
    {"EveryLeftOutReason",
     Bytes(Crlf({"IpAddr=192.168.0.1",
                 "[001A2B3C4D01]",
                 "IpAddr=192.168.0.2",
                 "[001A2B3C4D02]",
                 "IpAddr=192.168.0.003",
                 "[001A2B3C4D03]",
                 "IpAddr=192.168.0.256",
                 "[001A2B3C4D04]",
                 "IpAddr=192.168.0.5 ",
                 "[001A2B3C4D05]",
                 "IpAddr=192.168.0",
                 "[001A2B3C4D06]",
                 "IpAddr=192.168.0.7&reboot",
                 "[001A2B3C4D07]",
                 "IpAddr=",
                 "[1A2B3C]",
                 "IpAddr=192.168.0.9",
                 "[001A2B3C4D0G]",
                 "IpAddr=192.168.0.10",
                 "[001A2B3C4D11]",
                 "IpAddr=192.168.0.11",
                 "[001A2B3C4D12]",
                 "IpAddr=192.168.0.11",
                 "[001A2B3C4D13]",
                 "IpAddr=192.168.0.13",
                 "[001A2B3C4D13]",
                 "IpAddr=192.168.0.14",
                 "[001A2B3C4D15]",
                 "IpAddr=192.168.0.15"})),
     {},
     Just({{"192.168.0.2", "00:1a:2b:3c:4d:01"}, {"192.168.0.15", "00:1a:2b:3c:4d:15"}}),
     "binding 1: MAC text \"\" is not six groups of two hexadecimal digits\n"
     "binding 3: IP text \"192.168.0.003\" is not a dotted IPv4 address: a number in it has a "
     "leading zero, which arp.exe reads as octal\n"
     "binding 4: IP text \"192.168.0.256\" is not a dotted IPv4 address\n"
     "binding 5: IP text \"192.168.0.5 \" is not a dotted IPv4 address: it ends in a blank\n"
     "binding 6: IP text \"192.168.0\" is not a dotted IPv4 address\n"
     "binding 7: IP text \"192.168.0.7&reboot\" is not a dotted IPv4 address\n"
     "binding 8: IP text \"\" is not a dotted IPv4 address\n"
     "binding 9: MAC text \"1A-2B-3C---3C\" is not six groups of two hexadecimal digits\n"
     "binding 10: MAC text \"00-1A-2B-3C-4D-0G\" is not six groups of two hexadecimal digits\n"
     "bindings 11, 12: IP text \"192.168.0.11\" is bound to 2 different MAC texts: "
     "\"00-1A-2B-3C-4D-11\" (binding 11), \"00-1A-2B-3C-4D-12\" (binding 12)\n"
     "bindings 13, 14: MAC text \"00-1A-2B-3C-4D-13\" is bound to 2 different IP texts: "
     "\"192.168.0.13\" (binding 13), \"192.168.0.14\" (binding 14)\n",
     kLan,
     kLanRange},
    {"DuplicatesAndConflictsIgnoringCase",
     Bytes(
         Crlf({"[001A2B3C4D5E]", "IpAddr=192.168.0.9", "[001a2b3c4d5e]", "IpAddr=192.168.0.9",
               "[001A2B3C4D5E]", "IpAddr=192.168.0.9", "[AABBCCDDEEFF]", "IpAddr=192.168.0.10",
               "[aabbccddeeff]", "IpAddr=192.168.0.11", "[001A2B3C4D60]", "IpAddr=192.168.0.12",
               "[001a2b3c4d61]", "IpAddr=192.168.0.12", "[001A2B3C4D62]", "IpAddr=192.168.0.13"})),
     {},
     Just({{"192.168.0.9", "00:1a:2b:3c:4d:5e"}, {"192.168.0.13", "00:1a:2b:3c:4d:62"}}),
     "bindings 4, 5: MAC text \"AA-BB-CC-DD-EE-FF\" is bound to 2 different IP texts: "
     "\"192.168.0.10\" (binding 4), \"192.168.0.11\" (binding 5)\n"
     "bindings 6, 7: IP text \"192.168.0.12\" is bound to 2 different MAC texts: "
     "\"00-1A-2B-3C-4D-60\" (binding 6), \"00-1a-2b-3c-4d-61\" (binding 7)\n",
     kLan,
     kLanRange},
    {"EveryBindingBad",
     Bytes(Crlf({"IpAddr=192.168.0.9", "[001A2B3C4D5E]", "IpAddr=192.168.0.09", "[General]",
                 "IpAddr=192.168.0.10"})),
     {},
     Just({}),
     "binding 1: MAC text \"\" is not six groups of two hexadecimal digits\n"
     "binding 2: IP text \"192.168.0.09\" is not a dotted IPv4 address: a number in it has a "
     "leading zero, which arp.exe reads as octal\n"
     "binding 3: MAC text \"Ge-ne-ra-l--al\" is not six groups of two hexadecimal digits\n",
     kLan,
     kLanRange},
    {"TwentyThousandWorkstations",
     [] { return bench::MakeWorkstationFile(20000, bench::Encoding::Ascii); },
     {},
     [] { return GeneratedWorkstations(20000); },
     "",
     {"10.0.255.254/16"},
     "10.0.200.1,10.0.200.254"},
    {"ChineseNamesInGbk",
     Bytes("[\xBB\xFA\xB7\xBF"
           "A3C4D5E6F]\r\nIpAddr=192.168.0.9\r\n"  // 机房
           "[001A2B3C4D5E]\r\nIpAddr=192.168.0.10 \xBB\xFA\xB7\xBF\r\n"
           "[001A2B3C4D5F]\r\nName=\xBB\xFA\xB7\xBF\r\nIpAddr=192.168.0.11\r\n"),
     {u"--codepage", u"936"},
     Just({{"192.168.0.11", "00:1a:2b:3c:4d:5f"}}),
     "binding 1: MAC text \"机房-A3-C4-D5-E6-6F\" is not six groups of two hexadecimal digits\n"
     "binding 2: IP text \"192.168.0.10 机房\" is not a dotted IPv4 address\n",
     kLan,
     kLanRange},
    {"ChineseNamesInUtf8",
     [] { return ReadBytes(testing::HostPath(WKSBIND_CLI_FIXTURES "/gateway-utf8.ini")); },
     {},
     Just({{"192.168.0.11", "00:1a:2b:3c:4d:5e"},
           {"192.168.0.2", "00:1a:2b:3c:4d:5f"},
           {"10.0.0.1", "00:1a:2b:3c:4d:63"}}),
     "bindings 4, 5: IP text \"192.168.0.12\" is bound to 2 different MAC texts: "
     "\"00-1A-2B-3C-4D-60\" (binding 4), \"00-1A-2B-3C-4D-61\" (binding 5)\n"
     "binding 6: MAC text \"机房-A3-C4-D5-E5-5E\" is not six groups of two hexadecimal digits\n"
     "binding 7: IP text \"192.168.0.16 网吧\" is not a dotted IPv4 address\n",
     {"192.168.0.254/24", "10.0.0.254/24"},
     kLanRange},
    {"SortedByIp",
     [] { return ReadBytes(testing::HostPath(WKSBIND_CLI_FIXTURES "/typical.ini")); },
     {u"--sort", u"ip"},
     Just({{"10.0.0.1", "00:1a:2b:3c:4d:62"},
           {"192.168.0.2", "00:1a:2b:3c:4d:5f"},
           {"192.168.0.11", "00:1a:2b:3c:4d:5e"},
           {"192.168.0.12", "00:1a:2b:3c:4d:60"},
           {"192.168.0.100", "00:1a:2b:3c:4d:61"}}),
     "",
     {"192.168.0.254/24", "10.0.0.254/24"},
     "192.168.0.150,192.168.0.200"},
    {"InterfaceNameOfEveryAllowedKind",
     Bytes(Crlf({"[001A2B3C4D5E]", "IpAddr=172.16.5.9"})),
     {},
     Just({{"172.16.5.9", "00:1a:2b:3c:4d:5e"}}),
     "",
     {"172.16.0.1/16"},
     "172.16.100.1,172.16.100.200",
     "Lan.7_wks-Bind9"},
};

// Names each test after its case, so that one can be picked with a filter; by default they would
// only be numbered.
INSTANTIATE_TEST_SUITE_P(Cases, GatewayOnAKernel, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

// --apply, --remove, the ip-neigh script, --watch, spoofing, an admin's own
// entry, a run without the right and a move to another subnet, each a case
// of tests/cli/keep-gateway-table (read there what each one proves) in
// namespaces of its own.
class GatewayTableKept : public ::testing::TestWithParam<const char*> {};

TEST_P(GatewayTableKept, AsTheCaseSays) {
    // Worked out once for all cases, as above, but with more to ask for: further tools and a /proc
    // of the namespace's own.
    static const std::string whyNot = [] {
        std::string why = WhyNoNamespace();
        for (const char* tool : {"arping", "nsenter", "awk", "setpriv"}) {
            const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
            // Asked only while there is no reason yet, so the first one found is the one shown.
            if (why.empty() && std::system(probe.c_str()) != 0)
                why = std::string(tool) + " is not installed";
        }
        const char* ownProc =
            "unshare --net --pid --fork --kill-child --mount-proc true >/dev/null 2>&1";
        // Tried apart from the plain namespace, because mounting /proc can be refused where that
        // one is allowed.
        if (why.empty() && std::system(ownProc) != 0) {
            why = "no process namespace with a /proc of its own can be made here";
        }
        return why;
    }();
    if (!whyNot.empty()) GTEST_SKIP() << whyNot;
    const ScratchFolder scratch;
    const std::string folder = scratch.Root().string();
    // The script gets the program, a scratch folder and the name of the case. That name goes in
    // without quotes, so it must stay free of blanks and shell characters.
    const std::string command = "timeout --kill-after=10 300 " +
                                Quoted(WKSBIND_KEEP_GATEWAY_TABLE) + " " + Quoted(WKSBIND_CLI_EXE) +
                                " " + Quoted(folder) + " " + GetParam() + " >" +
                                Quoted(folder + "/case.log") + " 2>&1";
    // The exit status is the whole verdict; the log is read for the message when it is not 0.
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadBytes(scratch.Path(u"case.log"));
}

// Each name is both the argument for the script and the test's name, so it may hold only letters,
// digits and underscores, and must be a case the script knows.
INSTANTIATE_TEST_SUITE_P(Cases, GatewayTableKept,
                         ::testing::Values("table", "empty_input", "script", "watch", "journal",
                                          "spoof", "spoof_report", "spoof_gateway", "defend",
                                          "spoof_unheard", "admin_entry", "no_right",
                                          "subnet_move", "slow_writer", "slow_writer_unleased",
                                          "start_signals", "altname", "hand_entry", "sighup_storm",
                                          "rapid_saves", "second_keeper", "folder_replaced"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace wksbind
