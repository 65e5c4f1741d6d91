/*
 * Checks how ParseCommandLine turns arguments into Options or a UsageError, and what the version,
 * usage and failure texts say. The larger tests are tables: a loop names the row with
 * SCOPED_TRACE, parses its arguments, and compares either the fields or the refusal. Refusals are
 * checked at three strengths: RefusalOf gives the whole message to compare,
 * ExpectUsageErrorBeginningWith looks at its beginning, and EXPECT_THROW looks at the type of the
 * exception alone. The tests share no state and can run in any order. The options that act on a
 * gateway are expected to work or to be refused depending on _WIN32, so a build runs one half of
 * those cases.
 */
#include <gtest/gtest.h>

#include "cli/Cli.h"
#include "cli/CommandLine.h"
#include "logic/Failure.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

// The usage error that `args` get; "taken" when they are taken.
std::string RefusalOf(const std::vector<std::u16string>& args) {
    try {
        ParseCommandLine(args);
        // A refusal that went missing shows up as "taken" against the expected message in
        // EXPECT_EQ, so callers need no branch of their own for it.
        return "taken";
    } catch (const UsageError& error) {
        // Only UsageError is turned into text. An exception of another type passes through and
        // fails the calling test, so a refusal cannot be mistaken for some other failure.
        return error.what();
    }
}

// One row of a table of command lines. The tables of refusals use it too, with `expected` left as
// {}, because there the parser throws before there are options to compare.
struct ParseCase {
    const char* what;
    std::vector<std::u16string> args;
    Options expected;
};

// Builds the options a row expects. Fields that are not parameters, such as the action, the
// interface name and the gateway's binding, keep the defaults of Options, and TakesEveryOption
// compares only the action among them, directly with Action::Convert.
Options Expect(Format format, Order order, unsigned codePage, bool check, std::u16string output,
               std::u16string input) {
    Options o;
    o.format = format;
    o.order = order;
    o.codePage = codePage;
    o.check = check;
    // Must come before the move below, which leaves `output` without a dependable value. An empty
    // `output` stands for standard output: the row for "-o -" passes u"" and so expects toFile to
    // be false, while "-o ./-" passes u"./-" and expects true.
    o.toFile = !output.empty();
    o.outputPath = std::move(output);
    o.inputPath = std::move(input);
    return o;
}

TEST(ParseCommandLine, TakesEveryOption) {
    // The rows cover both ways of giving a value ("--format list" and "--format=summary"), a file
    // before its options, and the rule that a repeated --format is settled by the last one. After
    // "--" even "--check" is a file name, and `check` stays false. A lone "-" is kept as the input
    // path as it stands, but as the value of -o it leaves the output path empty.
    const ParseCase cases[] = {
        {"defaults", {u"wks.ini"}, Expect(Format::Arp, Order::File, 0, false, u"", u"wks.ini")},
        {"list",
         {u"--format", u"list", u"a"},
         Expect(Format::List, Order::File, 0, false, u"", u"a")},
        {"summary",
         {u"--format=summary", u"a"},
         Expect(Format::Summary, Order::File, 0, false, u"", u"a")},
        {"router, file first",
         {u"a", u"--format", u"router"},
         Expect(Format::Router, Order::File, 0, false, u"", u"a")},
        {"sort text",
         {u"--sort", u"text", u"a"},
         Expect(Format::Arp, Order::Text, 0, false, u"", u"a")},
        {"sort ip", {u"--sort=ip", u"a"}, Expect(Format::Arp, Order::Ip, 0, false, u"", u"a")},
        {"code page",
         {u"--codepage", u"936", u"a"},
         Expect(Format::Arp, Order::File, 936, false, u"", u"a")},
        {"check and output",
         {u"--check", u"-o", u"MACIP.BAT", u"a"},
         Expect(Format::Arp, Order::File, 0, true, u"MACIP.BAT", u"a")},
        {"last one wins",
         {u"--format", u"list", u"--format", u"router", u"a"},
         Expect(Format::Router, Order::File, 0, false, u"", u"a")},
        {"file after --",
         {u"--", u"--check"},
         Expect(Format::Arp, Order::File, 0, false, u"", u"--check")},
        {"standard input and output",
         {u"-o", u"-", u"-"},
         Expect(Format::Arp, Order::File, 0, false, u"", u"-")},
        {"output to a file named -",
         {u"-o", u"./-", u"a"},
         Expect(Format::Arp, Order::File, 0, false, u"./-", u"a")},
        {"ethers",
         {u"--format", u"ethers", u"a"},
         Expect(Format::Ethers, Order::File, 0, false, u"", u"a")},
        {"dnsmasq",
         {u"--format=dnsmasq", u"a"},
         Expect(Format::Dnsmasq, Order::File, 0, false, u"", u"a")},
        {"Chinese path",
         {u"配置\\wks.ini"},
         Expect(Format::Arp, Order::File, 0, false, u"", u"配置\\wks.ini")},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A row that is wrongly refused throws out of the loop and fails the test, so the rows
        // after it are not run.
        const Options o = ParseCommandLine(c.args);
        // No row asks for an action by name, so this holds the default: without --help, --version
        // or a gateway action the program converts.
        EXPECT_EQ(o.action, Action::Convert);
        EXPECT_EQ(o.format, c.expected.format);
        EXPECT_EQ(o.order, c.expected.order);
        EXPECT_EQ(o.codePage, c.expected.codePage);
        EXPECT_EQ(o.check, c.expected.check);
        EXPECT_EQ(o.toFile, c.expected.toFile);
        // The UTF-16 texts are compared inside EXPECT_TRUE, which reports only that the comparison
        // was false. The trace above is what tells which row it was.
        EXPECT_TRUE(o.outputPath == c.expected.outputPath);
        EXPECT_TRUE(o.inputPath == c.expected.inputPath);
    }
}

TEST(ParseCommandLine, TakesAnInterfaceNameForTheIpNeighScriptOnly) {
    // The edges of what is accepted. "abcdefghijklmno" has 15 characters, the longest name Linux
    // allows, since its limit of 16 bytes includes the closing zero. "..." passes although "." and
    // ".." are refused in the next test. "-x" passes because the argument behind --interface is
    // taken as its value, even when it looks like an option. The second row gives the name before
    // the format, so the two can only be matched once the whole line is read.
    const struct {
        std::vector<std::u16string> args;
        std::u16string name;
    } cases[] = {
        {{u"--format", u"ip-neigh", u"--interface", u"br-lan", u"a"}, u"br-lan"},
        {{u"--interface=eth0", u"--format=ip-neigh", u"a"}, u"eth0"},
        {{u"--format", u"ip-neigh", u"--interface", u"Lan.10_a-B", u"a"}, u"Lan.10_a-B"},
        {{u"--format", u"ip-neigh", u"--interface", u"abcdefghijklmno", u"a"}, u"abcdefghijklmno"},
        {{u"--format", u"ip-neigh", u"--interface", u"...", u"a"}, u"..."},
        {{u"--format", u"ip-neigh", u"--interface", u"-x", u"a"}, u"-x"},
    };
    for (const auto& c : cases) {
        // The rows have no description, so the trace gives the number of arguments: 3 for the row
        // written with "=", 5 for the others.
        SCOPED_TRACE(testing::PrintToString(c.args.size()) + " arguments");
        const Options o = ParseCommandLine(c.args);
        EXPECT_EQ(o.format, Format::IpNeigh);
        EXPECT_TRUE(o.interfaceName == c.name);
    }
}

// The usage error `message` begins with, for `args`.
void ExpectUsageErrorBeginningWith(const std::vector<std::u16string>& args,
                                   const std::string& message) {
    try {
        ParseCommandLine(args);
        ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
        // rfind with position 0 looks at the start of the text only, so the result is 0 exactly
        // when the message begins with `message`, and npos otherwise. Testing the beginning leaves
        // room for the rule that may follow it, as in "invalid interface name "br lan" (1 to 15
        // letters, ...)".
        EXPECT_EQ(std::string(error.what()).rfind(message, 0), 0u) << error.what();
    }
}

TEST(ParseCommandLine, RefusesAMissingMisplacedOrUnsafeInterfaceName) {
    // The second and third rows give a sound name to a format that has no use for it, once with
    // --format ethers and once with the default format. "--interface=" carries an empty value and
    // is refused as an invalid name, while --interface at the end of the line has no value at all
    // and is refused for that.
    const struct {
        const char* what;
        std::vector<std::u16string> args;
        const char* message;
    } cases[] = {
        {"no name", {u"--format", u"ip-neigh", u"a"}, "--format ip-neigh needs --interface NAME"},
        {"name for ethers",
         {u"--format", u"ethers", u"--interface", u"br-lan", u"a"},
         "--interface is for --format ip-neigh only"},
        {"name for the batch",
         {u"--interface", u"br-lan", u"a"},
         "--interface is for --format ip-neigh only"},
        {"empty", {u"--format", u"ip-neigh", u"--interface=", u"a"}, "invalid interface name \"\""},
        {"no value", {u"--format", u"ip-neigh", u"--interface"}, "--interface needs a value"},
        {"unknown format names the known ones",
         {u"--format", u"ether", u"a"},
         "unknown format \"ether\" (list, summary, arp, router, ethers, dnsmasq or ip-neigh)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectUsageErrorBeginningWith(c.args, c.message);
    }
    // 16 characters, dots, a blank, a command, a slash, a colon, a quote, a
    // dollar, Chinese: each one named in the message.
    for (const char16_t* name : {u"abcdefghijklmnop", u".", u"..", u"br lan", u"x;reboot", u"a/b",
                                 u"eth0:1", u"a'b", u"$IF", u"网卡"}) {
        // The message is UTF-8, so the name is converted before it is looked for there. This also
        // shows that "网卡" comes back unharmed in the refusal.
        const std::string shown = Utf16ToUtf8(name);
        SCOPED_TRACE(shown);
        ExpectUsageErrorBeginningWith({u"--format", u"ip-neigh", u"--interface", name, u"a"},
                                      "invalid interface name \"" + shown + "\"");
    }
}

// Help and version lift the need for exactly one file, and the first of the two on the line
// decides. That is the reverse of --format, where the last one counts: "--version --help" gives
// Version.
TEST(ParseCommandLine, HelpAndVersionNeedNoFile) {
    EXPECT_EQ(ParseCommandLine({u"--help"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({u"--version"}).action, Action::Version);
    // Two files would be refused in a conversion; with --help they are let through.
    EXPECT_EQ(ParseCommandLine({u"--format", u"list", u"--help", u"a", u"b"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({u"--version", u"--help"}).action, Action::Version);
    // The short names most tools take.
    EXPECT_EQ(ParseCommandLine({u"-h"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({u"-V"}).action, Action::Version);
    EXPECT_EQ(ParseCommandLine({u"-V", u"-h"}).action, Action::Version);
#ifndef _WIN32
    // --apply without a file is refused on its own ("no workstation file given"), and --help lifts
    // that as well, before or behind the action. Windows refuses both actions, hence the
    // condition.
    EXPECT_EQ(ParseCommandLine({u"--apply", u"br-lan", u"--help"}).action, Action::Help);
    EXPECT_EQ(ParseCommandLine({u"--help", u"--remove", u"br-lan"}).action, Action::Help);
#endif
    // The literals are joined at compile time, so WKSBIND_PROJECT_VERSION has to be a string
    // literal; a bare number would not compile here.
    EXPECT_EQ(VersionText(), "wksbind-cli " WKSBIND_PROJECT_VERSION "\n");
}

// --help and --version do not hide a mistake elsewhere on the line.
TEST(ParseCommandLine, HelpAndVersionStillRefuseWhatTheUsageDoesNotAllow) {
    // The mistakes stand both before and behind --help or --version, so a parser that returned as
    // soon as it met one of the two would fail the rows where the mistake comes later.
    const ParseCase cases[] = {
        {"unknown option behind", {u"--version", u"--bogus"}, {}},
        {"unknown option before", {u"--bogus", u"--help"}, {}},
        {"missing value", {u"--help", u"--format"}, {}},
        {"unknown value", {u"--version", u"--sort", u"mac"}, {}},
        {"value given to --help", {u"--help=yes"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(ParseCommandLine(c.args), UsageError);
    }
}

// An option that takes no value, given one, is refused as that, not as unknown.
TEST(ParseCommandLine, AnOptionWithoutValueGivenOneSaysSo) {
    // "--check=" counts as given a value although nothing follows the "=". Short options are not
    // taken apart: "-hv" is refused whole, not read as -h and then an unknown -v. Neither is "-v"
    // another spelling of "-V".
    const struct {
        std::vector<std::u16string> args;
        std::string message;
    } cases[] = {
        {{u"--check=yes", u"a"}, "--check takes no value"},
        {{u"--check=", u"a"}, "--check takes no value"},
        {{u"--help=yes"}, "--help takes no value"},
        {{u"--version=1"}, "--version takes no value"},
#ifndef _WIN32
        {{u"--apply", u"br-lan", u"--watch=yes", u"a"}, "--watch takes no value"},
#endif
        {{u"-hv"}, "unknown option \"-hv\""},
        {{u"-v"}, "unknown option \"-v\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(RefusalOf(c.args), c.message);
    }
}

TEST(ParseCommandLine, RefusesWhatTheUsageDoesNotAllow) {
    // The first row has no file and the second has two. For --codepage, 0 and 65536 lie just
    // outside 1 to 65535, and "9x" must not be read as 9. "--formats" shows that a longer name is
    // not taken for the option it begins with. The refusal of an empty value for -o is what lets
    // Expect use an empty output to mean standard output.
    const std::vector<std::vector<std::u16string>> cases = {
        {},
        {u"a", u"b"},
        {u"--format", u"batch", u"a"},
        {u"--format"},
        {u"--sort", u"mac", u"a"},
        {u"--codepage", u"0", u"a"},
        {u"--codepage", u"65536", u"a"},
        {u"--codepage", u"-1", u"a"},
        {u"--codepage", u"9x", u"a"},
        {u"--codepage", u"", u"a"},
        {u"-o", u"", u"a"},
        {u"-o"},
        {u"--check=yes", u"a"},
        {u"-x", u"a"},
        {u"--formats", u"list", u"a"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args.size()) + " arguments");
        EXPECT_THROW(ParseCommandLine(args), UsageError);
    }
}

// --gateway IP=MAC: the batch's line for it, its MAC's groups joined by "-"
// and its letters as given; anything else is refused, with the value named.
TEST(ParseCommandLine, TakesTheGatewaysBindingForTheBatchOnly) {
    const struct {
        std::u16string value;
        std::u16string binding;  // empty: refused
    } cases[] = {
        {u"192.168.0.1=00-11-22-33-44-55", u"192.168.0.1 00-11-22-33-44-55"},
        {u"192.168.0.1=00:1a:2B:3c:4D:5e", u"192.168.0.1 00-1a-2B-3c-4D-5e"},
        {u"10.0.0.254=AA-BB-CC-DD-EE-FE", u"10.0.0.254 AA-BB-CC-DD-EE-FE"},
        {u"192.168.0.1", u""},                       // no "="
        {u"192.168.0.1=", u""},                      // no MAC
        {u"=00-11-22-33-44-55", u""},                // no IP
        {u"192.168.0.01=00-11-22-33-44-55", u""},    // not dotted as --check wants it
        {u"192.168.0.256=00-11-22-33-44-55", u""},   //
        {u"gateway=00-11-22-33-44-55", u""},         //
        {u"192.168.0.1=00-11-22-33-44", u""},        // five groups
        {u"192.168.0.1=00-11-22-33-44-55-66", u""},  // seven
        {u"192.168.0.1=0-11-22-33-44-555", u""},     // groups not of two digits
        {u"192.168.0.1=00-11:22-33-44-55", u""},     // "-" and ":" mixed
        {u"192.168.0.1=00.11.22.33.44.55", u""},     // another separator
        {u"192.168.0.1=001122334455", u""},          // none
        {u"192.168.0.1=00-11-22-33-44-5G", u""},     // not hexadecimal
        {u"192.168.0.1=FF-FF-FF-FF-FF-FF", u""},     // broadcast
        {u"192.168.0.1=01-00-5E-00-00-01", u""},     // multicast
        {u"192.168.0.1=00-00-00-00-00-00", u""},     // zero
        {u"192.168.0.1=00-11-22-33-44-55 ", u""},    // a blank behind
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.value));
        for (const bool inlineValue : {false, true}) {
            const std::vector<std::u16string> args =
                inlineValue ? std::vector<std::u16string>{u"--gateway=" + c.value, u"a"}
                            : std::vector<std::u16string>{u"--gateway", c.value, u"a"};
            if (!c.binding.empty()) {
                const Options options = ParseCommandLine(args);
                EXPECT_EQ(options.gatewayBinding, c.binding);
                // No --format is given in these rows, so this also shows that --gateway goes with
                // the default format.
                EXPECT_EQ(options.format, Format::Arp);
                continue;
            }
            // The whole message is compared, with the value quoted as it was given. That makes the
            // blank at the end of the last row visible to the user.
            EXPECT_EQ(RefusalOf(args),
                      "invalid --gateway \"" + Utf16ToUtf8(c.value) +
                          "\" (IP=MAC: a dotted IPv4 address, and a unicast MAC of six "
                          "two-digit hexadecimal groups joined by \"-\" or \":\")");
        }
    }
    // The same binding with the format named outright and a sort order beside it: --gateway must
    // not depend on the format having been left out.
    EXPECT_EQ(ParseCommandLine({u"--format", u"arp", u"--sort", u"ip", u"--gateway",
                                u"192.168.0.1=00-11-22-33-44-55", u"a"})
                  .gatewayBinding,
              u"192.168.0.1 00-11-22-33-44-55");
    // A sound binding is used, so the format is the only thing to refuse. ip-neigh is not in this
    // list; it needs --interface as well.
    for (const char16_t* format : {u"list", u"summary", u"router", u"ethers", u"dnsmasq"}) {
        SCOPED_TRACE(Utf16ToUtf8(format));
        EXPECT_EQ(
            RefusalOf({u"--format", format, u"--gateway", u"192.168.0.1=00-11-22-33-44-55", u"a"}),
            "--gateway is for --format arp only");
    }
    EXPECT_THROW(ParseCommandLine({u"--gateway", u"a"}), UsageError);  // the value taken, no file
}

// --apply, --watch and --remove: what goes with them, and the message of
// what does not (on Windows each is refused as Linux-only).
TEST(ParseCommandLine, GatewayActionsTakeOnlyWhatTheyUse) {
#ifdef _WIN32
    for (const auto& args : std::vector<std::vector<std::u16string>>{{u"--apply", u"br-lan", u"a"},
                                                                     {u"--remove", u"br-lan"},
                                                                     {u"--watch", u"a"},
                                                                     {u"--no-spoof-report", u"a"},
                                                                     {u"--defend", u"a"}}) {
        // The option under test stands first in each row, and the refusal must name that one.
        EXPECT_EQ(RefusalOf(args), Utf16ToUtf8(args[0]) + " works on Linux only");
    }
#else
    // The interface comes as the value of --apply itself and lands in interfaceName, the field
    // that --interface fills for a script. The options around it show that --check and --codepage
    // remain usable with --apply, on either side of it.
    const Options apply =
        ParseCommandLine({u"--check", u"--apply=br-lan", u"--watch", u"--codepage", u"936", u"a"});
    EXPECT_EQ(apply.action, Action::Apply);
    EXPECT_EQ(apply.interfaceName, u"br-lan");
    EXPECT_TRUE(apply.watch && apply.check);
    EXPECT_EQ(apply.codePage, 936u);
    EXPECT_EQ(apply.inputPath, u"a");
    // Reporting is on unless --no-spoof-report turns it off, while defending is off unless
    // --defend turns it on. The line above names neither option, so it shows both defaults.
    EXPECT_TRUE(apply.spoofReport);
    EXPECT_FALSE(ParseCommandLine({u"--apply", u"br-lan", u"--no-spoof-report", u"--watch", u"a"})
                     .spoofReport);
    EXPECT_FALSE(apply.defend);
    EXPECT_TRUE(ParseCommandLine({u"--apply", u"br-lan", u"--defend", u"--watch", u"a"}).defend);
    // Standard input is fine for a single run. The same line with --watch is refused in the table
    // below, which asks for a file.
    const Options once = ParseCommandLine({u"--apply", u"br-lan", u"-"});
    EXPECT_FALSE(once.watch);
    EXPECT_EQ(once.inputPath, u"-");
    // This name has exactly 15 characters and holds letters, digits and each of ".", "_" and "-",
    // so one value tests the length and the allowed characters. --remove needs no file.
    const Options remove = ParseCommandLine({u"--remove", u"Lan.7_wks-Bind9"});
    EXPECT_EQ(remove.action, Action::Remove);
    EXPECT_EQ(remove.interfaceName, u"Lan.7_wks-Bind9");

    // Where several rules are broken, the rows also fix which one is reported: "--remove br-lan
    // --watch" is told that the two cannot go together, not that --watch is for --apply. A second
    // --apply is refused even with another interface, whereas a second --format simply replaces
    // the first. --defend and --no-spoof-report need --watch, and exclude each other even when it
    // is there.
    const struct {
        std::vector<std::u16string> args;
        std::string message;
    } refused[] = {
        {{u"--apply", u"br-lan", u"--format", u"ethers", u"a"}, "--format cannot go with --apply"},
        {{u"--apply", u"br-lan", u"--sort", u"ip", u"a"}, "--sort cannot go with --apply"},
        {{u"--apply", u"br-lan", u"-o", u"x", u"a"}, "-o cannot go with --apply"},
        {{u"--apply", u"br-lan", u"--interface", u"eth0", u"a"},
         "--interface cannot go with --apply"},
        {{u"--apply", u"br-lan"}, "no workstation file given"},
        {{u"--apply", u"br-lan", u"a", u"b"}, "more than one workstation file given"},
        {{u"--apply", u"br lan", u"a"},
         "invalid interface name \"br lan\" (1 to 15 letters, digits, \".\", \"_\" and \"-\")"},
        {{u"--apply", u"br-lan", u"--watch", u"-"},
         "--watch needs a workstation file, not standard input"},
        {{u"--watch", u"a"}, "--watch is for --apply only"},
        {{u"--format", u"ip-neigh", u"--interface", u"x", u"--watch", u"a"},
         "--watch is for --apply only"},
        {{u"--apply", u"br-lan", u"--no-spoof-report", u"a"},
         "--no-spoof-report is for --watch only"},
        {{u"--no-spoof-report", u"a"}, "--no-spoof-report is for --watch only"},
        {{u"--remove", u"br-lan", u"--no-spoof-report"}, "--no-spoof-report is for --watch only"},
        {{u"--apply", u"br-lan", u"--watch", u"--no-spoof-report=yes", u"a"},
         "--no-spoof-report takes no value"},
        {{u"--apply", u"br-lan", u"--defend", u"a"}, "--defend is for --watch only"},
        {{u"--defend", u"a"}, "--defend is for --watch only"},
        {{u"--apply", u"br-lan", u"--watch", u"--defend", u"--no-spoof-report", u"a"},
         "--defend cannot go with --no-spoof-report"},
        {{u"--apply", u"br-lan", u"--watch", u"--defend=yes", u"a"}, "--defend takes no value"},
        {{u"--apply", u"br-lan", u"--gateway", u"192.168.0.1=00-11-22-33-44-55", u"a"},
         "--gateway is for --format arp only"},
        {{u"--remove", u"br-lan", u"a"}, "--remove takes no workstation file"},
        {{u"--remove", u"br-lan", u"--watch"}, "--watch cannot go with --remove"},
        {{u"--remove", u"br-lan", u"--check"}, "--check cannot go with --remove"},
        {{u"--remove", u"br-lan", u"--apply", u"br-lan", u"a"},
         "--apply and --remove are one each, and not together"},
        {{u"--apply", u"a", u"--apply", u"b", u"c"},
         "--apply and --remove are one each, and not together"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(RefusalOf(c.args), c.message);
    }
#endif
}

// The usage names every option and both ways of giving a value, and
// what it says of them holds.
TEST(UsageText, NamesEveryOptionAndTheWaysToGiveThem) {
    // The usage text is UTF-16; converting it once lets the narrow strings below be searched for
    // in it.
    const std::string usage = Utf16ToUtf8(UsageText());
    for (const char* part :
         {"--format", "--sort", "--codepage", "--check", "-o FILE", "--help", "--version", "-h,",
          "-V,", "--name=value", "--name value", "-- ends the options", "--apply IFACE", "--watch",
          "--no-spoof-report", "--remove IFACE"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
    // The usage says that "--" ends the options, so a file whose name starts with "-" must be
    // accepted behind it.
    EXPECT_EQ(ParseCommandLine({u"--format=list", u"--", u"-a.ini"}).inputPath, u"-a.ini");
}

// Only code pages the system can convert with; the same ones on Linux and
// under Wine for those a user is likely to give.
TEST(ParseCommandLine, TakesOnlyCodePagesTheSystemConverts) {
    for (const char16_t* known :
         {u"936", u"1252", u"65001", u"437", u"950", u"1251", u"28592", u"20127"}) {
        SCOPED_TRACE(testing::PrintToString(Utf16ToUtf8(known)));
        // Only acceptance is tested here; that the number reaches codePage is checked with 936 in
        // TakesEveryOption.
        EXPECT_NO_THROW(ParseCommandLine({u"--codepage", known, u"a"}));
    }
    // All of these are within 1 to 65535, so the range check lets them pass and the refusal comes
    // from the lookup. 65535 is the largest of them; 65536 is among the refusals of the range.
    for (const char16_t* unknown : {u"93", u"1", u"12345", u"65535"}) {
        const std::string shown = Utf16ToUtf8(unknown);
        SCOPED_TRACE(shown);
        EXPECT_EQ(RefusalOf({u"--codepage", unknown, u"a"}), "unknown code page \"" + shown + "\"");
    }
}

TEST(UsageText, NamesEveryFormatAndTheInterface) {
    const std::string usage = Utf16ToUtf8(UsageText());
    // The first string holds the whole list of formats, so a format added, dropped or moved in the
    // usage has to be changed here too.
    for (const char* text : {"list|summary|arp|router|ethers|dnsmasq|ip-neigh", "--format ethers",
                             "--format dnsmasq", "--format ip-neigh", "--interface NAME"}) {
        EXPECT_NE(usage.find(text), std::string::npos) << text;
    }
}

TEST(FailureText, AppendsAFullStopAfterCharactersAboveIt) {
    // The rule goes by the last character's code: a full stop is added when it is above U+002E,
    // the full stop itself. "/" is U+002F and gets one, as do letters and Chinese characters. "-"
    // is U+002D and a blank is U+0020, so texts that end in them stay as they are. An empty text
    // has no last character and stays empty. A full stop inside the text, as in "C:\a.ini", plays
    // no part.
    const struct {
        std::u16string message, text;
    } cases[] = {
        {u"", u""},
        {u"Stream write error", u"Stream write error."},
        {u"Cannot open file \"C:\\a.ini\". File not found",
         u"Cannot open file \"C:\\a.ini\". File not found."},
        {u"ends in a full stop.", u"ends in a full stop."},
        {u"ends in a hyphen-", u"ends in a hyphen-"},
        {u"ends in a slash/", u"ends in a slash/."},
        {u"ends in Chinese 错误", u"ends in Chinese 错误."},
        {u"ends in a blank ", u"ends in a blank "},
    };
    for (const auto& c : cases) EXPECT_TRUE(FailureText(c.message) == c.text);
}

}  // namespace
}  // namespace wksbind::cli
