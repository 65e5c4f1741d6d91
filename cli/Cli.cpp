#include "cli/Cli.h"

#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

#include "cli/BindingChecks.h"
#include "cli/BindingOrder.h"
#include "cli/CommandLine.h"
#include "cli/GatewayFiles.h"
#include "cli/ShownText.h"
#include "cli/Translation.h"
#include "cli/UnreadLines.h"
#ifndef _WIN32
#include "cli/GatewayKeeper.h"
#endif
#include "logic/BindingFormats.h"
#include "logic/BindingTable.h"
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
void FailOnNoInput(unsigned long long bytesRead, const platform::InputFile& input) {
    if (bytesRead == 0 && !input.IsRegularFile()) {
        throw Failure(Tr("no input; nothing was written"));
    }
}

template <class Visitor>
void ForEachBindingOfInput(platform::InputFile& input, const Visitor& visit) {
    FailOnNoInput(ForEachBindingInFile(input, visit), input);
}

// Every binding of the workstation file, held compactly; its text is not kept.
// With `unread`, the file's bytes also go there as they are read.
BindingTable ReadBindingTable(const std::u16string& path, UnreadLineScan* unread = nullptr) {
    BindingTable table;
    const SectionBindingVisitor add = [&](std::u16string_view ip, std::u16string_view mac,
                                          const std::u16string* partialSectionName) {
        table.Add(ip, mac, partialSectionName);
    };
    const std::unique_ptr<platform::InputFile> input = OpenInput(path);
    if (unread) {
        FailOnNoInput(
            ForEachBindingInFile(*input, add, [&](std::string_view piece) { unread->Take(piece); }),
            *input);
    } else {
        ForEachBindingOfInput(*input, add);
    }
    return table;
}

// The lines of an output text in file order, made binding by binding and
// handed to the encoder as they come.
class OutputLines {
  public:
    // `gatewayBinding`: --gateway's line, entered right after the head.
    OutputLines(Format format, std::u16string_view gatewayBinding, TextFileEncoder& encoder)
        : format_(format), encoder_(encoder), gateway_(!gatewayBinding.empty()) {
        if (format_ != Format::Arp) return;
        for (std::u16string_view line : kArpScriptHead) encoder_.Add(line);
        if (gateway_) encoder_.Add({kArpScriptAdd, gatewayBinding});
    }
    OutputLines(const OutputLines&) = delete;
    OutputLines& operator=(const OutputLines&) = delete;

    // A binding given by its texts.
    void Add(std::u16string_view ip, std::u16string_view mac) {
        ++count_;
        switch (format_) {
            case Format::List:
                return encoder_.Add({ip, u" ", mac});
            case Format::Arp:
                // A batch-safe line is ASCII: its bytes are made as it is checked.
                if (ArpScriptLineBytes(ip, mac, bytes_)) encoder_.AddAscii(bytes_);
                return;
            case Format::Router:
                MakeRouterListLine(line_.assign(ip).append(1, u' ').append(mac));
                return encoder_.Add(line_);
            default:
                return;
        }
    }

    // A binding held as numbers: its line is ASCII, and batch-safe.
    void Add(const BindingTable& bindings, size_t i) {
        ++count_;
        char line[64];
        switch (format_) {
            case Format::Arp: {
                std::copy(kArpScriptAddBytes.begin(), kArpScriptAddBytes.end(), line);
                const size_t length =
                    bindings.CompactLineAscii(i, '-', line + kArpScriptAddBytes.size());
                return encoder_.AddAscii({line, kArpScriptAddBytes.size() + length});
            }
            case Format::List:
                return encoder_.AddAscii({line, bindings.CompactLineAscii(i, '-', line)});
            case Format::Router:
                return encoder_.AddAscii({line, bindings.CompactLineAscii(i, ':', line)});
            default:
                return;
        }
    }

    // The lines behind the bindings'.
    void Finish() {
        if ((count_ > 0 || gateway_) && format_ == Format::Arp) encoder_.Add(kArpScriptEnd);
        if (count_ > 0 && format_ == Format::Summary) encoder_.Add(SummaryLine(count_));
        encoder_.Finish();
    }

  private:
    static constexpr std::string_view kArpScriptAddBytes = "arp.exe -s ";
    const Format format_;
    TextFileEncoder& encoder_;
    const bool gateway_;
    unsigned long long count_ = 0;
    std::u16string line_;
    std::string bytes_;
};

// Writes the output text of the bindings that `addBindings` adds, each
// binding's line encoded as soon as it comes. With -o the bytes go to the new
// file as they are made, and the target shows them once they are complete (a
// failure leaves it as it was). The save begins with the first piece of
// output (the encoder hands on 64 KiB at a time), so an output smaller than
// that makes its new file only once it is complete, and an interrupted run
// leaves none.
void WriteOutputText(const Options& options, Console& console,
                     const std::function<void(OutputLines& lines)>& addBindings) {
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
    OutputLines lines(options.format, options.gatewayBinding, encoder);
    addBindings(lines);
    lines.Finish();
    if (options.toFile) save().Commit();
}

// One line of a message or report on standard error.
void WriteLine(Console& console, std::u16string_view line) {
    console.WriteError(ShownText(line) + u"\n");
}

// Which code page to try, where the file did not read as UTF-8.
void SayCodePageHint(bool undecoded, const Options& options, Console& console) {
    const std::u16string hint = CodePageHint(undecoded, options.codePage);
    if (!hint.empty()) WriteLine(console, hint);
}

// Output in file order: each binding's line is written as soon as it is
// read, and neither the file's text nor its bindings are kept. The input is
// opened first, so a file that cannot be read leaves the target alone.
void ConvertInFileOrder(const Options& options, Console& console) {
    const std::unique_ptr<platform::InputFile> input = OpenInput(options.inputPath);
    bool undecoded = false;
    WriteOutputText(options, console, [&](OutputLines& lines) {
        ForEachBindingOfInput(*input, [&](std::u16string_view ip, std::u16string_view mac) {
            undecoded = undecoded || HoldsUndecodedBytes(ip, mac);
            lines.Add(ip, mac);
        });
    });
    SayCodePageHint(undecoded, options, console);
}

// The bindings in the order of --sort.
BindingNumbers OrderOfBindings(Order order, const BindingTable& bindings) {
    switch (order) {
        case Order::Text:
            return ListBoxTextOrder(bindings);
        case Order::Ip:
            return IpAddressOrder(bindings);
        case Order::File:
            break;
    }
    return AllBindings(bindings);
}

// The output text of every binding, in the order of --sort.
void WriteOrderedText(const Options& options, const BindingTable& bindings, Console& console) {
    const BindingNumbers order = OrderOfBindings(options.order, bindings);
    WriteOutputText(options, console, [&](OutputLines& lines) {
        for (std::uint32_t i : order) {
            if (bindings.IsCompact(i)) {
                lines.Add(bindings, i);
            } else {
                lines.Add(bindings.IpText(i), bindings.MacText(i));
            }
        }
    });
}

void Report(const Lines& problems, Console& console) {
    for (const std::u16string& problem : problems) WriteLine(console, problem);
}

// A gateway's file: only the sound bindings, each binding left out reported
// (after what --check found, without repeating its lines: neither a line it
// gave, nor a conflict among `conflicts`, those it named).
int ConvertForGateway(const Options& options, const BindingTable& bindings, Lines problems,
                      const std::vector<BindingConflict>& conflicts, Console& console) {
    const GatewaySelection selection = SelectForGateway(bindings, ToldConflicts(conflicts), true);
    const std::unordered_set<std::u16string> reported(problems.begin(), problems.end());
    for (const std::u16string& line : selection.leftOut) {
        if (reported.count(line) == 0) problems.push_back(line);
    }
    Report(problems, console);
    const BindingNumbers order = OrderOfBindings(options.order, bindings);
    const std::string interfaceName = Utf16ToUtf8(options.interfaceName);
    if (options.toFile) {
        platform::FileReplacement saved(options.outputPath);
        WriteGatewayFile(
            options.format, bindings, order, selection.sound, interfaceName,
            [&](std::string_view bytes) { saved.Write(bytes); }, &selection.firstOfEqual);
        saved.Commit();
    } else {
        WriteGatewayFile(
            options.format, bindings, order, selection.sound, interfaceName,
            [&](std::string_view bytes) { console.WriteOutput(bytes); }, &selection.firstOfEqual);
    }
    return problems.empty() ? kDone : kProblemsFound;
}

// The code page a file is read in: --codepage, else the locale's. A locale
// whose character set this build cannot convert (the static build carries
// only 65001, 936 and 1252) fails before anything is read, rather than the
// file being read in another code page.
void ChooseCodePage(const Options& options) {
    platform::OverrideAnsiCodePage(options.codePage);
    const unsigned codePage = platform::AnsiCodePage();
    if (platform::IsSupportedCodePage(codePage)) return;
    throw Failure(Formatted(Tr("the locale's character set (code page %s) cannot be converted "
                               "here; name the file's code page with --codepage"),
                            {Utf8ToUtf16(std::to_string(codePage))}));
}

int Convert(const Options& options, Console& console) {
    ChooseCodePage(options);
    const bool gateway = IsGatewayFormat(options.format);
    if (!gateway && options.order == Order::File && !options.check) {
        ConvertInFileOrder(options, console);
        return kDone;
    }
    // A sorted output, --check and the gateways' files need every binding
    // before the first output line.
    UnreadLineScan unread;
    const BindingTable bindings =
        ReadBindingTable(options.inputPath, options.check ? &unread : nullptr);
    SayCodePageHint(HoldsUndecodedBytes(bindings), options, console);
    Lines problems;
    std::vector<BindingConflict> conflicts;  // those --check named
    if (options.check) {
        problems = unread.Finish();
        Lines found = FindProblems(bindings, &conflicts);
        problems.insert(problems.end(), std::make_move_iterator(found.begin()),
                        std::make_move_iterator(found.end()));
    }
    if (gateway) {
        return ConvertForGateway(options, bindings, std::move(problems), conflicts, console);
    }
    Report(problems, console);
    WriteOrderedText(options, bindings, console);
    return problems.empty() ? kDone : kProblemsFound;
}

}  // namespace

int RunCli(const std::vector<std::u16string>& args, Console& console) {
    Options options;
    try {
        options = ParseCommandLine(args);
    } catch (const UsageError& error) {
        // The error and where the usage is: it stays on a small console's screen.
        WriteLine(console, u"wksbind-cli: " + Utf8ToUtf16(error.what()));
        WriteLine(console, Tr("Try \"wksbind-cli --help\" for more information."));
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
                ChooseCodePage(options);
                return ApplyToGateway(
                    options, [&] { return ReadBindingTable(options.inputPath); }, console);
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
