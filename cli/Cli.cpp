#include "cli/Cli.h"

#include <optional>

#include "cli/BindingChecks.h"
#include "cli/BindingOrder.h"
#include "cli/CommandLine.h"
#include "logic/BindingFormats.h"
#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/TextFileOutput.h"
#include "logic/Utf.h"
#include "logic/WorkstationReader.h"

namespace wksbind::cli {
namespace {

// Where the output's bytes go: standard output, or with -o a new file that
// takes the target's place only once it is complete. The file is created at
// the first bytes, so a workstation file that cannot be opened is reported
// before an output file that cannot be created, and leaves nothing behind.
class Output {
  public:
    Output(const Options& options, Console& console) : options_(options), console_(console) {}

    void Write(std::string_view bytes) {
        if (!options_.toFile) return console_.WriteOutput(bytes);
        if (!file_) file_.emplace(options_.outputPath);
        file_->Write(bytes);
    }

    void Commit() {
        if (!options_.toFile) return;
        if (!file_) file_.emplace(options_.outputPath);
        file_->Commit();
    }

  private:
    const Options& options_;
    Console& console_;
    std::optional<platform::ReplacementFile> file_;
};

// Output in file order: each binding's line is encoded and written as soon as
// it is read, and neither the file's text nor its bindings are kept.
void ConvertInFileOrder(const Options& options, Console& console) {
    Output output(options, console);
    TextFileEncoder encoder([&output](std::string_view bytes) { output.Write(bytes); });
    if (options.format == Format::Arp) {
        for (std::u16string_view line : kArpScriptHead) encoder.Add(line);
    }
    unsigned long long count = 0;
    std::u16string line;
    ForEachBindingInFile(options.inputPath, [&](std::u16string_view ip, std::u16string_view mac) {
        ++count;
        switch (options.format) {
            case Format::List:
                return encoder.Add({ip, u" ", mac});
            case Format::Arp:
                // The binding line is batch-safe when both of its parts are.
                if (IsBatchSafe(ip) && IsBatchSafe(mac))
                    encoder.Add({kArpScriptAdd, ip, u" ", mac});
                return;
            case Format::Router:
                MakeRouterListLine(line.assign(ip).append(1, u' ').append(mac));
                return encoder.Add(line);
            case Format::Summary:
                return;
        }
    });
    if (count > 0 && options.format == Format::Arp) encoder.Add(kArpScriptEnd);
    if (count > 0 && options.format == Format::Summary) encoder.Add(SummaryLine(count));
    encoder.Finish();
    output.Commit();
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

// A sorted output or --check needs every binding before the first output
// line: the bindings are kept (the file's text is not).
int ConvertWithAllBindings(const Options& options, Console& console) {
    const bool withParts = options.check || options.order == Order::Ip;
    Lines bindings;
    std::vector<Binding> parts;
    ForEachBindingInFile(options.inputPath, [&](std::u16string_view ip, std::u16string_view mac) {
        std::u16string& line = bindings.emplace_back();
        line.reserve(ip.size() + 1 + mac.size());
        line.append(ip).append(1, u' ').append(mac);
        if (withParts) parts.push_back({std::u16string(ip), std::u16string(mac)});
    });

    Lines problems;
    if (options.check) problems = FindProblems(parts);
    for (const std::u16string& problem : problems) console.WriteError(problem + u"\n");

    bindings = Ordered(options.order, std::move(bindings), parts);
    parts = {};
    Output output(options, console);
    TextFileEncoder encoder([&output](std::string_view bytes) { output.Write(bytes); });
    for (const std::u16string& line : OutputText(options.format, bindings)) encoder.Add(line);
    encoder.Finish();
    output.Commit();
    return problems.empty() ? kDone : kProblemsFound;
}

int Convert(const Options& options, Console& console) {
    platform::OverrideAnsiCodePage(options.codePage);
    if (options.order == Order::File && !options.check) {
        ConvertInFileOrder(options, console);
        return kDone;
    }
    return ConvertWithAllBindings(options, console);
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
