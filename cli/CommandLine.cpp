/*
 * Turns the arguments into one Options value, or throws a UsageError with a translated message.
 * ParseCommandLine reads every argument first, and the value parsers refuse bad text as it comes.
 * Only behind the loop does it test which options go together, so these rules do not depend on the
 * order in which options were typed. --help and --version return before those tests. UsageText
 * names the options separately from the parser, so a new option has to be entered in both.
 */
#include "cli/CommandLine.h"

#include <optional>

#include "cli/Translation.h"
#include "logic/BindingTable.h"
#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

// The usage error of the message `pattern` (marked with N_) with its arguments.
UsageError Refusal(const char* pattern, std::initializer_list<std::u16string_view> arguments = {}) {
    // The error is returned, not thrown, so that `throw` stands at each call and a function with a
    // result needs no return behind it. Its text is UTF-8; RunCli turns it back into UTF-16 to
    // show it.
    return UsageError(Utf16ToUtf8(Formatted(Tr(pattern), arguments)));
}

// Names are compared exactly, so "ARP" is refused. The list in the message is written by hand and
// has to follow the names above it.
Format ParseFormat(const std::u16string& value) {
    if (value == u"list") return Format::List;
    if (value == u"summary") return Format::Summary;
    if (value == u"arp") return Format::Arp;
    if (value == u"router") return Format::Router;
    if (value == u"ethers") return Format::Ethers;
    if (value == u"dnsmasq") return Format::Dnsmasq;
    if (value == u"ip-neigh") return Format::IpNeigh;
    throw Refusal(
        N_("unknown format \"%s\" (list, summary, arp, router, ethers, dnsmasq or ip-neigh)"),
        {value});
}

// File order has no name here, so --sort cannot ask for it; it is what remains when --sort is not
// given.
Order ParseOrder(const std::u16string& value) {
    if (value == u"text") return Order::Text;
    if (value == u"ip") return Order::Ip;
    throw Refusal(N_("unknown sort order \"%s\""), {value});
}

unsigned ParseCodePage(const std::u16string& value) {
    // Five digits at most keep the number below 100000, so the sum cannot overflow before the
    // range is tested. An empty text is refused too.
    const bool digitsOnly = !value.empty() && value.size() <= 5 &&
                            value.find_first_not_of(u"0123456789") == std::u16string::npos;
    unsigned number = 0;
    if (digitsOnly) {
        for (char16_t c : value) number = number * 10 + static_cast<unsigned>(c - u'0');
    }
    // 0 is refused because options.codePage uses it for "not given". Leading zeros do no harm:
    // "00936" is 936.
    if (!digitsOnly || number == 0 || number > 65535 || !IsKnownCodePage(number)) {
        throw Refusal(N_("unknown code page \"%s\""), {value});
    }
    return number;
}

// A Linux interface name, which lands in a shell script: 1 to 15 letters,
// digits, ".", "_" and "-", and neither "." nor "..".
std::u16string ParseInterfaceName(const std::u16string& value) {
    // A list of allowed characters leaves nothing to quote in a script: "eth0.10" passes, while
    // "eth0:1" is refused for its colon.
    const bool fits = !value.empty() && value.size() <= 15 && value != u"." && value != u".." &&
                      value.find_first_not_of(
                          u"abcdefghijklmnopqrstuvwxyz"
                          u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                          u"0123456789._-") == std::u16string::npos;
    if (!fits) {
        throw Refusal(
            N_("invalid interface name \"%s\" (1 to 15 letters, digits, \".\", \"_\" and \"-\")"),
            {value});
    }
    return value;
}

// --gateway's IP=MAC: a dotted IPv4 address (as --check wants it) and a
// unicast MAC other than zero, six two-digit hexadecimal groups joined by
// "-" or ":" throughout. The binding's line, its MAC's groups joined by "-".
std::u16string ParseGatewayBinding(const std::u16string& value) {
    // Without a "=" the whole value becomes the IP part and the MAC stays empty, which the length
    // test below refuses.
    const size_t equals = value.find(u'=');
    const std::u16string ip = value.substr(0, equals);
    std::u16string mac = equals == std::u16string::npos ? u"" : value.substr(equals + 1);
    // Six groups of two digits and five separators make 17 characters.
    bool sound = ParseIpv4(ip).has_value() && mac.size() == 17;
    std::uint64_t number = 0;
    // mac[2] exists only when the length test has passed. The first separator is remembered before
    // the loop overwrites it, and the later ones have to match it.
    const char16_t separator = sound ? mac[2] : u'-';
    for (size_t i = 0; sound && i < mac.size(); ++i) {
        const char16_t c = mac[i];
        // Separators stand at 2, 5, 8, 11 and 14. "00-11:22-33-44-55" fails at 5, because ":" is
        // not the "-" found at 2. A good one is rewritten as "-" whichever of the two it was.
        if (i % 3 == 2) {
            sound = c == separator && (c == u'-' || c == u':');
            mac[i] = u'-';
            continue;
        }
        const bool digit = c >= u'0' && c <= u'9';
        // Setting bit 0x20 turns "A" to "F" into "a" to "f", so both cases pass one test and share
        // one conversion below.
        const bool letter = (c | 0x20) >= u'a' && (c | 0x20) <= u'f';
        sound = digit || letter;
        // Each digit adds four bits: "1A" gives 1, then 1 * 16 + 10 = 26. Twelve digits fill 48
        // bits, well within the 64 of `number`. For a bad character the result is meaningless, but
        // the loop ends there and the value is refused.
        number = number << 4 | static_cast<unsigned>(digit ? c - u'0' : (c | 0x20) - u'a' + 10);
    }
    // Bit 40 is the lowest bit of the first byte, the group bit, which the broadcast address also
    // has set.
    const bool multicast = (number >> 40 & 1) != 0;
    if (!sound || number == 0 || multicast) {
        throw Refusal(N_("invalid --gateway \"%s\" (IP=MAC: a dotted IPv4 address, and a "
                         "unicast MAC of six two-digit hexadecimal groups joined by \"-\" "
                         "or \":\")"),
                      {value});
    }
    return ip + u" " + mac;
}

// Splits "--name=value" into its two parts; other arguments stay whole.
bool SplitInlineValue(const std::u16string& arg, std::u16string& name, std::u16string& value) {
    // Only the first "=" divides, so "--gateway=IP=MAC" keeps "IP=MAC" whole as its value. Short
    // options are not split: "-o=x" stays one argument and ends as an unknown option. When nothing
    // is split, `name` and `value` are left alone.
    const size_t equals = arg.find(u'=');
    if (arg.compare(0, 2, u"--") != 0 || equals == std::u16string::npos) return false;
    value = arg.substr(equals + 1);
    name = arg.substr(0, equals);  // last: `name` may be `arg` itself
    return true;
}

// The options that take no value: "--check=yes" is refused as such.
bool IsOptionWithoutValue(std::u16string_view name) {
    // Has to name every option for which ParseCommandLine does not call value(); for one left out,
    // an inline value would be dropped without a word.
    return name == u"--help" || name == u"--version" || name == u"--check" || name == u"--watch" ||
           name == u"--no-spoof-report" || name == u"--defend";
}

// The Linux gateway's options are a usage error elsewhere.
void RefuseWhereNoGateway(const std::u16string& option) {
#ifdef _WIN32
    throw Refusal(N_("%s works on Linux only"), {option});
#else
    (void)option;
#endif
}

// --apply and --remove: no output text, so nothing to choose for one.
void CheckGatewayAction(const Options& options, bool formatGiven, bool orderGiven, bool outputGiven,
                        bool interfaceGiven, size_t files) {
    // The flags tell whether an option was typed, which its value cannot: --format arp names the
    // default and is refused here all the same.
    const std::u16string_view action = options.action == Action::Apply ? u"--apply" : u"--remove";
    const auto refuse = [&](bool given, std::u16string_view option) {
        if (given) throw Refusal(N_("%s cannot go with %s"), {option, action});
    };
    refuse(formatGiven, u"--format");
    refuse(orderGiven, u"--sort");
    refuse(outputGiven, u"-o");
    refuse(interfaceGiven, u"--interface");
    // Removing reads no workstation file, so options about reading or following one have no
    // meaning. With --apply they stay allowed.
    if (options.action == Action::Remove) {
        refuse(options.watch, u"--watch");
        refuse(options.check, u"--check");
        refuse(options.codePage != 0, u"--codepage");
        if (files != 0) throw Refusal(N_("--remove takes no workstation file"));
    }
}

}  // namespace

Options ParseCommandLine(const std::vector<std::u16string>& args) {
    Options options;
    std::vector<std::u16string> files;
    bool optionsEnded = false;
    bool formatGiven = false, orderGiven = false, outputGiven = false;
    std::u16string interfaceOption;
    std::optional<Action> shown;  // --help or --version
    for (size_t i = 0; i < args.size(); ++i) {
        std::u16string arg = args[i];
        // A lone "-" is a file, standard input, and not an option. An empty argument counts as a
        // file as well, and so does everything behind "--", even a second "--".
        if (optionsEnded || arg.empty() || arg[0] != u'-' || arg == u"-") {
            files.push_back(arg);
            continue;
        }
        std::u16string inlineValue;
        const bool hasInlineValue = SplitInlineValue(arg, arg, inlineValue);
        // Without an inline value this takes the next argument and moves `i` past it, so a branch
        // may call it only once. The next argument is taken whatever it looks like: "--format
        // --check" tries "--check" as a format and is refused there.
        auto value = [&]() -> std::u16string {
            if (hasInlineValue) return inlineValue;
            if (i + 1 >= args.size()) throw Refusal(N_("%s needs a value"), {arg});
            return args[++i];
        };
        // The short forms become the long ones here, so that the tests below need to know one
        // spelling only.
        if (arg == u"-h") arg = u"--help";
        if (arg == u"-V") arg = u"--version";
        if (hasInlineValue && IsOptionWithoutValue(arg)) {
            throw Refusal(N_("%s takes no value"), {arg});
        }
        if (arg == u"--help" || arg == u"--version") {
            // The first of the two wins; the rest of the line must still be sound.
            if (!shown) shown = arg == u"--help" ? Action::Help : Action::Version;
        } else if (arg == u"--") {
            optionsEnded = true;
        } else if (arg == u"--format") {
            // When --format is repeated the last one counts, as with the other options that store
            // a value; only --apply and --remove refuse a second time.
            options.format = ParseFormat(value());
            formatGiven = true;
        } else if (arg == u"--sort") {
            options.order = ParseOrder(value());
            orderGiven = true;
        } else if (arg == u"--codepage") {
            options.codePage = ParseCodePage(value());
        } else if (arg == u"--interface") {
            // Kept apart from options.interfaceName, which also takes the operand of --apply and
            // --remove; otherwise CheckGatewayAction could not tell that --interface was given
            // too.
            interfaceOption = ParseInterfaceName(value());
        } else if (arg == u"--apply" || arg == u"--remove") {
            RefuseWhereNoGateway(arg);
            const Action action = arg == u"--apply" ? Action::Apply : Action::Remove;
            // Any action but Convert means that an earlier argument was --apply or --remove.
            // --help and --version do not disturb this, since they wait in `shown`.
            if (options.action != Action::Convert) {
                throw Refusal(N_("--apply and --remove are one each, and not together"));
            }
            options.action = action;
            options.interfaceName = ParseInterfaceName(value());
        } else if (arg == u"--watch") {
            RefuseWhereNoGateway(arg);
            options.watch = true;
        } else if (arg == u"--no-spoof-report") {
            RefuseWhereNoGateway(arg);
            options.spoofReport = false;
        } else if (arg == u"--defend") {
            RefuseWhereNoGateway(arg);
            options.defend = true;
        } else if (arg == u"--gateway") {
            options.gatewayBinding = ParseGatewayBinding(value());
        } else if (arg == u"--check") {
            options.check = true;
        } else if (arg == u"-o") {
            // "-o -" leaves the path empty and toFile false, as if there were no -o, but it still
            // counts as given and so cannot go with --apply. Since both fields are set anew each
            // time, a later -o fully replaces an earlier one.
            options.outputPath = value();
            if (options.outputPath.empty()) throw Refusal(N_("-o needs a file name"));
            options.toFile = options.outputPath != u"-";
            outputGiven = true;
            if (!options.toFile) options.outputPath.clear();
        } else {
            // Shows the argument as it was typed, with any "=value" that was split off `arg`.
            throw Refusal(N_("unknown option \"%s\""), {args[i]});
        }
    }
    // Returns before the tests of combinations and of the file count, so "--help" works without a
    // workstation file.
    if (shown) {
        options.action = *shown;
        return options;
    }
    if (!options.spoofReport && !options.watch) {
        throw Refusal(N_("--no-spoof-report is for --watch only"));
    }
    if (options.defend && !options.watch) throw Refusal(N_("--defend is for --watch only"));
    if (options.defend && !options.spoofReport) {
        throw Refusal(N_("%s cannot go with %s"), {u"--defend", u"--no-spoof-report"});
    }
    // ParseGatewayBinding never returns an empty text, so an empty one means that --gateway was
    // not given.
    const bool gatewayGiven = !options.gatewayBinding.empty();
    if (gatewayGiven && (options.action != Action::Convert || options.format != Format::Arp)) {
        throw Refusal(N_("--gateway is for --format arp only"));
    }
    // Both actions have their own rules about options, and --remove is complete without a file, so
    // it leaves before the file count is tested.
    if (options.action == Action::Apply || options.action == Action::Remove) {
        CheckGatewayAction(options, formatGiven, orderGiven, outputGiven, !interfaceOption.empty(),
                           files.size());
        if (options.action == Action::Remove) return options;
    } else if (options.watch) {
        throw Refusal(N_("--watch is for --apply only"));
    }
    if (files.size() != 1) {
        throw Refusal(files.empty() ? N_("no workstation file given")
                                    : N_("more than one workstation file given"));
    }
    options.inputPath = files.front();
    // Watching reads the file again later, and standard input can be read through only once.
    if (options.watch && options.inputPath == u"-") {
        throw Refusal(N_("--watch needs a workstation file, not standard input"));
    }
    // Has to come before the next assignment, which would overwrite the interface named with
    // --apply by the empty text of a missing --interface.
    if (options.action == Action::Apply) return options;
    options.interfaceName = interfaceOption;
    // The name is required for ip-neigh and refused for the other formats, so that it is never
    // ignored silently.
    const bool script = options.format == Format::IpNeigh;
    if (script && options.interfaceName.empty()) {
        throw Refusal(N_("--format ip-neigh needs --interface NAME"));
    }
    if (!script && !options.interfaceName.empty()) {
        throw Refusal(N_("--interface is for --format ip-neigh only"));
    }
    return options;
}

namespace {

// One option of the usage: the option in a column of its own, its
// description beside it (a line break in it goes on below, in that column).
std::u16string OptionLine(std::u16string_view option, const char* description = nullptr) {
    constexpr size_t kColumn = 18;
    std::u16string line = u"  " + std::u16string(option);
    if (description == nullptr) return line + u"\n";
    // Descriptions begin at column 20: two blanks of indent and 18 for the option. "--sort ip" has
    // 9 characters and gets 9 blanks; an option of 18 or more gets one, so that the two never
    // touch.
    line.append(option.size() < kColumn ? kColumn - option.size() : 1, u' ');
    // The callers only mark the description with N_; it is translated here, and the line breaks of
    // the translation are the ones that get indented.
    for (char16_t c : Tr(description)) {
        line += c;
        if (c == u'\n') line.append(2 + kColumn, u' ');
    }
    return line + u"\n";
}

}  // namespace

// Each paragraph and each description is a message of its own, so rewording one leaves the
// translations of the others valid. Option names stand outside the descriptions' messages and are
// not translated there. The blank lines between paragraphs are added here, not by the messages.
std::u16string UsageText() {
    return Tr("usage: wksbind-cli [--format list|summary|arp|router|ethers|dnsmasq|ip-neigh]\n"
              "                   [--interface NAME] [--gateway IP=MAC] [--sort text|ip]\n"
              "                   [--codepage N] [--check] [-o FILE] WKS_INI\n"
              "       wksbind-cli --apply IFACE [--watch [--no-spoof-report | --defend]]\n"
              "                   [--codepage N] [--check] WKS_INI\n"
              "       wksbind-cli --remove IFACE\n") +
           u"\n" +
           Tr("Reads the workstation file WKS_INI (\"-\": standard input) and writes one\n"
              "output text, with the same bytes as the window's save, to standard output\n"
              "or to FILE; or, on a Linux gateway, keeps its neighbour table.\n") +
           u"\n" + OptionLine(u"--format list", N_("the binding lines (\"IP MAC\")")) +
           OptionLine(u"--format summary",
                      N_("the summary line of the read (no line for no binding)")) +
           OptionLine(u"--format arp", N_("the arp -s batch (default)")) +
           OptionLine(u"--format router", N_("the router's MAC-binding list")) +
           OptionLine(u"--format ethers",
                      N_("/etc/ethers lines for a Linux gateway (arp -f, dnsmasq)")) +
           OptionLine(u"--format dnsmasq",
                      N_("dnsmasq dhcp-host lines: each workstation keeps its address")) +
           OptionLine(u"--format ip-neigh", N_("a shell script of permanent neighbour entries")) +
           OptionLine(u"--interface NAME",
                      N_("the gateway's interface on the workstations' network,\n"
                         "needed with ip-neigh and only there")) +
           OptionLine(u"--gateway IP=MAC",
                      N_("with arp: the gateway's static entry first, e.g.\n"
                         "192.168.0.1=00-11-22-33-44-55 (MAC with \"-\" or \":\")")) +
           OptionLine(u"--sort text", N_("the order of the window's sorted list")) +
           OptionLine(u"--sort ip", N_("by IPv4 address; other IP texts last, in file order")) +
           OptionLine(u"--codepage N", N_("code page standing for the system's ANSI code page,\n"
                                          "for reading files without a mark and for the output\n"
                                          "(936 for a file from a Chinese Windows)")) +
           OptionLine(u"--check", N_("also report doubtful binding lines on standard error")) +
           OptionLine(u"-o FILE", N_("save to FILE (replaced in one step) instead; \"-o -\" is\n"
                                     "standard output")) +
           OptionLine(u"--apply IFACE",
                      N_("make IFACE's IPv4 neighbour table hold exactly the sound\n"
                         "bindings, as permanent entries marked as wksbind-cli's\n"
                         "(protocol 205); its other entries of that mark go")) +
           OptionLine(u"--watch", N_("with --apply: keep running and keep the table true to\n"
                                     "WKS_INI (SIGHUP reads it again, SIGTERM ends); say who\n"
                                     "sends ARP claiming a bound address, or one of IFACE's\n"
                                     "own, with another MAC")) +
           OptionLine(u"--no-spoof-report",
                      N_("with --watch: do not listen for such ARP (no CAP_NET_RAW\n"
                         "needed)")) +
           OptionLine(u"--defend", N_("with --watch: when ARP claims one of IFACE's own addresses\n"
                                      "with another MAC, announce the true one (gratuitous ARP)")) +
           OptionLine(u"--remove IFACE", N_("remove every entry of wksbind-cli's from IFACE\n"
                                            "(--apply, --watch and --remove: Linux only)")) +
           OptionLine(u"-h, --help") + OptionLine(u"-V, --version") + u"\n" +
           Tr("--name=value works as well as --name value; -- ends the options (for a\n"
              "file whose name begins with -).\n") +
           u"\n" +
           Tr("ethers, dnsmasq and ip-neigh write ASCII with LF line ends and only sound\n"
              "bindings (dotted IPv4, six hexadecimal groups, no IP or MAC bound twice,\n"
              "no loopback, multicast or broadcast address, no all-zero MAC); each\n"
              "binding left out is reported on standard error. --apply leaves out the\n"
              "same, and addresses not on one of IFACE's subnets.\n") +
           u"\n" +
           Tr("Messages go to a console as text; to a file or a pipe in the console's\n"
              "code page (Windows; the ANSI code page without a console) or in the\n"
              "locale's character set (Linux).\n") +
           u"\n" +
           Tr("Exit status: 0 done, 1 failure, 2 usage error, 3 --check found problems\n"
              "or bindings were left out.\n");
}

std::string VersionText() {
    return std::string("wksbind-cli ") + WKSBIND_VERSION + "\n";
}

// Known means that this build can convert it, so a code page that exists elsewhere may still be
// refused. ChooseCodePage asks the same platform function about the page finally in force.
bool IsKnownCodePage(unsigned codePage) {
    return platform::IsSupportedCodePage(codePage);
}

}  // namespace wksbind::cli
