#include "cli/Cli.h"

#include <new>
#include <numeric>
#include <unordered_set>

#include "cli/BindingChecks.h"
#include "cli/BindingOrder.h"
#include "cli/CommandLine.h"
#include "cli/GatewayFiles.h"
#include "cli/WorkingMemory.h"
#include "logic/BindingFormats.h"
#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/TextFileOutput.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

namespace wksbind::cli {
namespace {

constexpr char16_t kStandardInput[] = u"-";

// The binding lines of the workstation file ("-": standard input), and their
// IP and MAC texts when `withParts`. The file is read and decoded once, and
// scanned as ReadWorkstationFile scans it.
Lines ReadBindings(const std::u16string& path, bool withParts, std::vector<Binding>& parts) {
    const std::u16string text = DecodeText(path == kStandardInput ? platform::ReadStandardInput()
                                                                  : platform::ReadFileBytes(path));
    if (withParts) parts = ScanBindings(text);
    return ScanWorkstationText(text);
}

Lines Ordered(Order order, Lines bindings, const std::vector<Binding>& parts) {
    switch (order) {
        case Order::Text:
            return SortAsListBox(bindings);
        case Order::Ip:
            return SortByIpAddress(bindings, parts);
        case Order::File:
            break;
    }
    return bindings;
}

// The output text. The list format takes the binding lines themselves.
Lines OutputText(Format format, Lines& bindings) {
    switch (format) {
        case Format::List:
            return std::move(bindings);
        case Format::Summary:
            return bindings.empty() ? Lines() : Lines{SummaryLine(bindings.size())};
        case Format::Arp:
            return BuildArpScript(bindings);
        case Format::Router:
            return BuildRouterList(bindings);
        default:
            break;
    }
    return {};
}

std::vector<size_t> OrderOfBindings(Order order, const Lines& bindings,
                                    const std::vector<Binding>& parts) {
    switch (order) {
        case Order::Text:
            return ListBoxOrder(bindings);
        case Order::Ip:
            return IpAddressOrder(parts);
        case Order::File:
            break;
    }
    std::vector<size_t> inFileOrder(parts.size());
    std::iota(inFileOrder.begin(), inFileOrder.end(), size_t{0});
    return inFileOrder;
}

void Report(const Lines& problems, Console& console) {
    for (const std::u16string& problem : problems) console.WriteError(problem + u"\n");
}

// A gateway's file: only the sound bindings, each binding left out reported
// (after what --check found, without repeating its lines).
int ConvertForGateway(const Options& options, const Lines& bindings,
                      const std::vector<Binding>& parts, Lines problems, Console& console) {
    const GatewaySelection selection = SelectForGateway(parts);
    const std::unordered_set<std::u16string> reported(problems.begin(), problems.end());
    for (const std::u16string& line : selection.leftOut) {
        if (reported.count(line) == 0) problems.push_back(line);
    }
    Report(problems, console);
    const std::string bytes =
        BuildGatewayFile(options.format, parts, OrderOfBindings(options.order, bindings, parts),
                         selection.sound, Utf16ToUtf8(options.interfaceName));
    if (options.toFile) {
        platform::ReplaceFileContent(options.outputPath, bytes);
    } else {
        console.WriteOutput(bytes);
    }
    return problems.empty() ? kDone : kProblemsFound;
}

int Convert(const Options& options, Console& console) {
    platform::OverrideAnsiCodePage(options.codePage);
    if (options.inputPath != kStandardInput) ReserveWorkingMemory(options.inputPath);
    const bool gateway = IsGatewayFormat(options.format);
    std::vector<Binding> parts;
    Lines bindings = ReadBindings(options.inputPath,
                                  gateway || options.check || options.order == Order::Ip, parts);

    Lines problems;
    if (options.check) problems = FindProblems(parts);
    if (gateway) return ConvertForGateway(options, bindings, parts, std::move(problems), console);
    Report(problems, console);

    bindings = Ordered(options.order, std::move(bindings), parts);
    parts = {};
    Lines output = OutputText(options.format, bindings);
    if (options.toFile) {
        SaveTextLines(options.outputPath, output);
    } else {
        console.WriteOutput(EncodeTextFile(output));
    }
    KeepUntilExit(std::move(bindings));
    KeepUntilExit(std::move(output));
    return problems.empty() ? kDone : kProblemsFound;
}

}  // namespace

int RunCli(const std::vector<std::u16string>& args, Console& console) {
    Options options;
    try {
        options = ParseCommandLine(args);
    } catch (const UsageError& error) {
        console.WriteError(u"wksbind-cli: " + Utf8ToUtf16(error.what()) + u"\n" +
                           Utf8ToUtf16(UsageText()));
        return kUsageError;
    }
    try {
        switch (options.action) {
            case Action::Help:
                console.WriteOutput(UsageText());
                return kDone;
            case Action::Version:
                console.WriteOutput(VersionText());
                return kDone;
            case Action::Convert:
                return Convert(options, console);
        }
    } catch (const std::exception&) {
        console.WriteError(FailureText(CurrentFailureMessage()) + u"\n");
    }
    return kFailed;
}

}  // namespace wksbind::cli
