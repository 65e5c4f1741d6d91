#include "cli/Cli.h"

#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <unordered_set>

#include "cli/BindingChecks.h"
#include "cli/BindingOrder.h"
#include "cli/CommandLine.h"
#include "cli/GatewayFiles.h"
#include "cli/ShownText.h"
#include "cli/Translation.h"
#ifndef _WIN32
#include "cli/GatewayKeeper.h"
#endif
#include "logic/BindingFormats.h"
#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/TextFileOutput.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

namespace wksbind::cli {
namespace {

constexpr char16_t kStandardInput[] = u"-";

FileKind KindOf(Format format) {
    return format == Format::Arp ? FileKind::Batch : FileKind::Text;
}

// The workstation file ("-": standard input), opened.
std::unique_ptr<platform::InputFile> OpenInput(const std::u16string& path) {
    if (path == kStandardInput) {
        return std::make_unique<platform::InputFile>(platform::InputFile::StandardInput{});
    }
    return std::make_unique<platform::InputFile>(path);
}

// Calls `visit` for each binding of the opened workstation file, in file
// order, as soon as it is read. A pipe or a device that gives no byte at all
// is a failure: its producer most likely failed (ssh, cat), and an empty
// output must not replace anything. An empty regular file holds no binding.
void ForEachBindingOfInput(platform::InputFile& input, const BindingVisitor& visit) {
    if (ForEachBindingInFile(input, visit) == 0 && !input.IsRegularFile()) {
        throw Failure(Tr("no input"));
    }
}

// The binding lines of the workstation file, and their IP and MAC texts when
// `withParts`: every binding is kept, the file's text is not.
Lines ReadBindings(const std::u16string& path, bool withParts, std::vector<Binding>& parts) {
    Lines bindings;
    ForEachBindingOfInput(*OpenInput(path), [&](std::u16string_view ip, std::u16string_view mac) {
        std::u16string& line = bindings.emplace_back();
        line.reserve(ip.size() + 1 + mac.size());
        line.append(ip).append(1, u' ').append(mac);
        if (withParts) parts.push_back({std::u16string(ip), std::u16string(mac)});
    });
    return bindings;
}

// Output in file order: each binding's line is encoded and written as soon
// as it is read, and neither the file's text nor its bindings are kept. With
// -o the bytes go to the new file as they are made, and the target shows them
// once they are complete (a failure leaves it as it was). The input is opened
// first, so a file that cannot be read leaves the target alone; the save
// begins with the first piece of output (the encoder hands on 64 KiB at a
// time), so an output smaller than that makes its new file only once it is
// complete, and an interrupted run (or one without input) leaves none.
void ConvertInFileOrder(const Options& options, Console& console) {
    const std::unique_ptr<platform::InputFile> input = OpenInput(options.inputPath);
    std::optional<platform::FileReplacement> saved;
    const auto save = [&]() -> platform::FileReplacement& {
        if (!saved) saved.emplace(options.outputPath);
        return *saved;
    };
    TextFileEncoder encoder(
        [&](std::string_view bytes) {
            if (options.toFile) {
                save().Write(bytes);
            } else {
                console.WriteOutput(bytes);
            }
        },
        KindOf(options.format));
    if (options.format == Format::Arp) {
        for (std::u16string_view line : kArpScriptHead) encoder.Add(line);
    }
    unsigned long long count = 0;
    std::u16string line;
    std::string batchLine;
    ForEachBindingOfInput(*input, [&](std::u16string_view ip, std::u16string_view mac) {
        ++count;
        switch (options.format) {
            case Format::List:
                return encoder.Add({ip, u" ", mac});
            case Format::Arp:
                // A batch-safe line is ASCII: its bytes are made as it is checked.
                if (ArpScriptLineBytes(ip, mac, batchLine)) encoder.AddAscii(batchLine);
                return;
            case Format::Router:
                MakeRouterListLine(line.assign(ip).append(1, u' ').append(mac));
                return encoder.Add(line);
            default:
                return;
        }
    });
    if (count > 0 && options.format == Format::Arp) encoder.Add(kArpScriptEnd);
    if (count > 0 && options.format == Format::Summary) encoder.Add(SummaryLine(count));
    encoder.Finish();
    if (options.toFile) save().Commit();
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

// One line of a message or report on standard error.
void WriteLine(Console& console, std::u16string_view line) {
    console.WriteError(ShownText(line) + u"\n");
}

void Report(const Lines& problems, Console& console) {
    for (const std::u16string& problem : problems) WriteLine(console, problem);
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
    const bool gateway = IsGatewayFormat(options.format);
    if (!gateway && options.order == Order::File && !options.check) {
        ConvertInFileOrder(options, console);
        return kDone;
    }
    // A sorted output, --check and the gateways' files need every binding
    // before the first output line.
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
        SaveTextLines(options.outputPath, output, KindOf(options.format));
    } else {
        console.WriteOutput(EncodeTextFile(output, KindOf(options.format)));
    }
    return problems.empty() ? kDone : kProblemsFound;
}

}  // namespace

int RunCli(const std::vector<std::u16string>& args, Console& console) {
    Options options;
    try {
        options = ParseCommandLine(args);
    } catch (const UsageError& error) {
        WriteLine(console, u"wksbind-cli: " + Utf8ToUtf16(error.what()));
        console.WriteError(UsageText());
        return kUsageError;
    }
    try {
        switch (options.action) {
            case Action::Help:
                console.WriteMessage(UsageText());
                return kDone;
            case Action::Version:
                console.WriteMessage(Utf8ToUtf16(VersionText()));
                return kDone;
            case Action::Convert:
                return Convert(options, console);
#ifndef _WIN32
            case Action::Apply:
                platform::OverrideAnsiCodePage(options.codePage);
                return ApplyToGateway(
                    options,
                    [&] {
                        std::vector<Binding> parts;
                        ReadBindings(options.inputPath, true, parts);
                        return parts;
                    },
                    console);
            case Action::Remove:
                return RemoveFromGateway(options, console);
#else
            case Action::Apply:
            case Action::Remove:
                break;  // refused by the command line
#endif
        }
    } catch (const std::exception&) {
        std::u16string message;
        try {
            message = TranslatedFailureMessage();
        } catch (...) {
            message = CurrentFailureMessage();  // no room to translate it
        }
        WriteLine(console, ShownFailure(message));
    }
    return kFailed;
}

}  // namespace wksbind::cli
