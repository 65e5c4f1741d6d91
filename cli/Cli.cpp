#include "cli/Cli.h"

#include <new>

#include "cli/BindingChecks.h"
#include "cli/BindingOrder.h"
#include "cli/CommandLine.h"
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
    }
    return {};
}

int Convert(const Options& options, Console& console) {
    platform::OverrideAnsiCodePage(options.codePage);
    if (options.inputPath != kStandardInput) ReserveWorkingMemory(options.inputPath);
    std::vector<Binding> parts;
    Lines bindings =
        ReadBindings(options.inputPath, options.check || options.order == Order::Ip, parts);

    Lines problems;
    if (options.check) problems = FindProblems(parts);
    for (const std::u16string& problem : problems) console.WriteError(problem + u"\n");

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
