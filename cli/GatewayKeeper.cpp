#include "cli/GatewayKeeper.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "cli/GatewayFiles.h"
#include "cli/GatewayJournal.h"
#include "cli/ShownText.h"
#include "cli/Translation.h"
#include "gateway/Apply.h"
#include "gateway/InterfaceLock.h"
#include "gateway/Rights.h"
#include "gateway/Signals.h"
#include "gateway/Watch.h"
#include "logic/Failure.h"
#include "logic/Platform.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

static_assert(gateway::kOwnProtocol == kNeighbourProtocol,
              "--apply and the ip-neigh script mark their entries alike");

using gateway::Plan;
using gateway::Wanted;
using gateway::WantedBindings;

gateway::Mac MacOf(std::uint64_t number) {
    gateway::Mac mac;
    for (size_t i = 0; i < mac.size(); ++i) {
        mac[i] = static_cast<std::uint8_t>(number >> (8 * (mac.size() - 1 - i)));
    }
    return mac;
}

// The file's bindings read, checked and chosen; the lines to report.
struct FileBindings {
    WantedBindings wanted;
    Lines report;   // the code page's hint, --check's lines
    Lines leftOut;  // each binding left out that --check did not name
    size_t leftOutCount = 0;
    bool checkFoundProblems = false;
    bool hinted = false;  // the report names the code page to try
};

// The file's path for others to read: absolute, in the system's character set.
std::string PathForOthers(const std::u16string& path) {
    std::string encoded = platform::EncodeSystemText(path);
    if (path == u"-" || encoded.empty() || encoded[0] == '/') return encoded;
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) return encoded;
    return std::string(folder) + "/" + encoded;
}

// One run at a time changes an interface's table; a second keeper is refused.
// The lock is named by the interface's own name, also when an alternative
// one was given (`lan0` for br-lan), so that both ways lead to one lock; a
// name survives the interface made again, where its index would not.
gateway::InterfaceLock LockOf(const Options& options, gateway::Holding holding, bool withFile,
                              const std::function<bool()>& giveUp = nullptr) {
    return gateway::InterfaceLock(gateway::kLockFolder,
                                  gateway::OwnNameOf(Utf16ToUtf8(options.interfaceName)), holding,
                                  withFile ? PathForOthers(options.inputPath) : "", giveUp);
}

class Gateway : public gateway::Keeper {
  public:
    Gateway(const Options& options, const BindingReader& read, Console& console)
        : options_(options),
          read_(read),
          console_(console),
          interfaceName_(Utf16ToUtf8(options.interfaceName)),
          journal_(interfaceName_, options.watch) {}

    // --apply once: the exit status.
    int ApplyOnce() {
        const FileBindings file = Read();
        if (file.wanted.empty()) {
            Take(file);
            Say(journal_.Unsaid());
            throw Failure(NothingToApply());
        }
        gateway::NetlinkSocket socket;
        int index;
        try {
            index = gateway::FindInterface(interfaceName_);
        } catch (const std::exception&) {
            Take(file);
            throw;
        }
        // Taken only for a change to make; a refusal is all it says.
        const gateway::InterfaceLock lock = LockOf(options_, gateway::Holding::Once, true);
        Take(file);
        const Plan plan = gateway::ApplyBindings(socket, interfaceName_, index, file.wanted);
        Report(plan);
        if (plan.kept) return kFailed;
        const bool leftOut = file.leftOutCount + plan.leftOut.size() > 0;
        return leftOut || checkFoundProblems_ ? kProblemsFound : kDone;
    }

    void Watch() {
        gateway::Watch({interfaceName_, platform::EncodeSystemText(options_.inputPath),
                        options_.spoofReport, options_.defend},
                       *this);
    }

    std::optional<WantedBindings> ReadFile(const StillAsRead& stillAsRead) override {
        std::optional<FileBindings> file;
        std::u16string failure;
        try {
            file = Read();
        } catch (const std::exception&) {
            failure = ShownFailure(TranslatedFailureMessage());
        }
        if (!stillAsRead()) return std::nullopt;  // read again once it is whole
        if (!file) {
            Say(Lines{Formatted(Tr("%s: %s The table is kept as it is."),
                                {Utf8ToUtf16(interfaceName_), failure})});
            return std::nullopt;
        }
        Take(*file);
        if (file->wanted.empty()) {
            Say(journal_.Unsaid());
            Say(Lines{ShownFailure(NothingToApply())});
            return std::nullopt;
        }
        return std::move(file->wanted);
    }

    void Report(const Plan& plan) override {
        Say(journal_.Report(
            plan,
            ShownFailure(plan.changes.empty() ? NothingFits() : NothingFitsOffSubnetRemoved())));
    }

    void Say(const gateway::Phrase& line) override { Say(Lines{Shown(line)}); }

    void Failed(const Failure& failure) override {
        Say(Lines{journal_.WithInterface(ShownFailure(Translated(failure)))});
    }

  private:
    // The file's bindings, read and chosen; nothing is said or kept yet.
    FileBindings Read() const {
        FileBindings file;
        const BindingTable bindings = read_();
        if (options_.check) file.report = FindProblems(bindings);
        file.checkFoundProblems = !file.report.empty();
        const std::u16string hint =
            hinted_ ? std::u16string()
                    : CodePageHint(HoldsUndecodedBytes(bindings), options_.codePage);
        if (!hint.empty()) {
            file.report.insert(file.report.begin(), hint);  // once, also under --watch
            file.hinted = true;
        }
        const std::unordered_set<std::u16string> reported(file.report.begin(), file.report.end());
        const GatewaySelection selection = SelectForGateway(bindings);
        for (const std::u16string& line : selection.leftOut) {
            if (reported.count(line) == 0) file.leftOut.push_back(line);
        }
        file.leftOutCount =
            static_cast<size_t>(std::count(selection.sound.begin(), selection.sound.end(), false));
        file.wanted.reserve(
            static_cast<size_t>(std::count(selection.sound.begin(), selection.sound.end(), true)));
        for (std::uint32_t i = 0; i < bindings.size(); ++i) {
            if (!selection.sound[i]) continue;
            file.wanted.push_back({*bindings.Address(i), MacOf(bindings.MacNumberOf(i)), i + 1});
        }
        return file;
    }

    // The file's bindings taken for the applies that follow; its report said.
    void Take(const FileBindings& file) {
        Say(file.report);
        checkFoundProblems_ = file.checkFoundProblems;
        hinted_ = hinted_ || file.hinted;
        journal_.Read(file.wanted, file.leftOut, file.leftOutCount);
    }

    // A message about the file, in its words for standard input or for a
    // file by name: "%1$s" is the interface, "%2$s" the file's name.
    std::u16string AboutFile(const char* ofStandardInput, const char* ofFile) const {
        const bool standardInput = options_.inputPath == u"-";
        return Formatted(Tr(standardInput ? ofStandardInput : ofFile),
                         {Utf8ToUtf16(interfaceName_), options_.inputPath});
    }

    std::u16string NothingToApply() const {
        return AboutFile(
            N_("%1$s: standard input holds no binding to apply; the table is kept as it is"),
            N_("%1$s: \"%2$s\" holds no binding to apply; the table is kept as it is"));
    }

    std::u16string NothingFits() const {
        return AboutFile(N_("%1$s: standard input holds no binding that fits %1$s; the table is "
                            "kept as it is"),
                         N_("%1$s: \"%2$s\" holds no binding that fits %1$s; the table is kept "
                            "as it is"));
    }

    // No binding fits, and own entries on none of the interface's subnets went.
    std::u16string NothingFitsOffSubnetRemoved() const {
        return AboutFile(N_("%1$s: standard input holds no binding that fits %1$s; only entries "
                            "of ours on none of its subnets were removed"),
                         N_("%1$s: \"%2$s\" holds no binding that fits %1$s; only entries of "
                            "ours on none of its subnets were removed"));
    }

    // One write for many lines: a journal takes them together. Texts from
    // the file show their control characters escaped.
    void Say(const Lines& lines) {
        std::u16string text;
        for (const std::u16string& line : lines) text += ShownText(line) + u"\n";
        if (!text.empty()) console_.WriteError(text);
    }

    const Options& options_;
    const BindingReader& read_;
    Console& console_;
    const std::string interfaceName_;
    GatewayJournal journal_;
    bool checkFoundProblems_ = false;
    bool hinted_ = false;
};

}  // namespace

std::u16string Shown(const gateway::Phrase& phrase) {
    std::vector<std::u16string> arguments;
    for (const std::string& argument : phrase.arguments) {
        arguments.push_back(platform::DecodeSystemText(argument));
    }
    return Formatted(Tr(phrase.pattern), arguments);
}

int ApplyToGateway(const Options& options, const BindingReader& read, Console& console) {
    // A SIGHUP while it starts is a reading once it runs, a SIGTERM or SIGINT
    // an end with status 0 (main holds them already).
    if (options.watch) gateway::HoldSignals();
    gateway::RequireTheRightToChange(Utf16ToUtf8(options.interfaceName));
    Gateway gateway(options, read, console);
    if (!options.watch) return gateway.ApplyOnce();
    const gateway::InterfaceLock lock =
        LockOf(options, gateway::Holding::Keeping, true, gateway::StopWaits);
    if (!lock.Held()) return kDone;  // ended while it waited for a run once
    gateway.Watch();
    return kDone;
}

int RemoveFromGateway(const Options& options, Console& console) {
    gateway::RequireTheRightToChange(Utf16ToUtf8(options.interfaceName));
    const gateway::InterfaceLock lock = LockOf(options, gateway::Holding::Once, false);
    gateway::NetlinkSocket socket;
    const std::string name = Utf16ToUtf8(options.interfaceName);
    gateway::Plan plan;
    plan.changes.resize(gateway::RemoveOwnEntries(socket, name), {gateway::Change::Removed, 0, {}});
    console.WriteError(Shown(gateway::Summary(name, plan, 0)) + u"\n");
    return kDone;
}

}  // namespace wksbind::cli
