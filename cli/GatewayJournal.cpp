/*
 * Turns the outcome of an apply into the lines written about it. Read hashes the file's content
 * and stores its left-out lines; Report and Unsaid hand these out once, comparing that hash with
 * the one last marked as said. So Read has to come first: both work on what it stored. Report also
 * compares the interface's subnets with those of the previous report, and Listed cuts long lists
 * under --watch.
 */
#include "cli/GatewayJournal.h"

#include <algorithm>
#include <tuple>

#include "cli/BindingChecks.h"
#include "cli/GatewayKeeper.h"
#include "cli/Translation.h"
#include "logic/Utf.h"

namespace wksbind::cli {
namespace {

using gateway::Subnet;

// FNV-1a: the same content gives the same number, another content almost
// never does.
class ContentHash {
  public:
    void Add(const void* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ static_cast<const std::uint8_t*>(bytes)[i]) * 0x100000001b3;
        }
    }
    std::uint64_t Value() const { return value_; }

  private:
    std::uint64_t value_ = 0xcbf29ce484222325;
};

// Works on its own copy, so the plan keeps its order. SameSubnets compares position by position,
// so both lists must be sorted for the same subnets in another order to count as equal.
std::vector<Subnet> Sorted(std::vector<Subnet> subnets) {
    const auto key = [](const Subnet& s) { return std::tie(s.address, s.prefix); };
    std::sort(subnets.begin(), subnets.end(),
              [&](const Subnet& a, const Subnet& b) { return key(a) < key(b); });
    return subnets;
}

bool SameSubnets(const std::vector<Subnet>& a, const std::vector<Subnet>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Subnet& x, const Subnet& y) {
        return x.address == y.address && x.prefix == y.prefix;
    });
}

std::u16string Number(size_t number) {
    return Utf8ToUtf16(std::to_string(number));
}

}  // namespace

GatewayJournal::GatewayJournal(std::string interfaceName, bool keeping)
    : interfaceName_(std::move(interfaceName)), keeping_(keeping) {}

void GatewayJournal::Read(const gateway::WantedBindings& wanted, const Lines& leftOut,
                          size_t leftOutCount) {
    ContentHash hash;
    for (const gateway::Wanted& binding : wanted) {
        // Field by field, so that padding inside the struct cannot change the hash. The number
        // counts too: a binding that moves in the file makes new content.
        hash.Add(&binding.ip, sizeof binding.ip);
        hash.Add(binding.mac.data(), binding.mac.size());
        hash.Add(&binding.number, sizeof binding.number);
    }
    for (const std::u16string& line : leftOut) {
        // Without the terminator, the lines "ab", "c" and "a", "bc" would hash alike.
        hash.Add(line.data(), (line.size() + 1) * sizeof(char16_t));  // with its end
    }
    content_ = hash.Value();
    leftOut_.clear();
    for (const std::u16string& line : leftOut) leftOut_.push_back(WithInterface(line));
    leftOutCount_ = leftOutCount;
}

Lines GatewayJournal::Report(const gateway::Plan& plan, const std::u16string& nothingFits) {
    Lines lines;
    if (keeping_) {
        lines = Listed(plan.changes.size(), [&](size_t i) {
            return Shown(gateway::ChangeLine(interfaceName_, plan.changes[i]));
        });
    }
    const std::vector<Subnet> subnets = Sorted(plan.subnets);
    if (!Said()) {
        MarkSaid();
        const size_t ofFile = leftOut_.size();
        // One limit covers both lists, the file's lines first: under --watch, 8 of the file and 5
        // of the plan show 8 and 2, then "and 3 more".
        const Lines shown = Listed(ofFile + plan.leftOut.size(), [&](size_t i) {
            if (i < ofFile) return leftOut_[i];
            const gateway::LeftOut& binding = plan.leftOut[i - ofFile];
            return WithInterface(AboutBinding(binding.number, Shown(binding.reason)));
        });
        lines.insert(lines.end(), shown.begin(), shown.end());
    } else if (!SameSubnets(subnets, subnets_)) {
        const size_t count = plan.leftOut.size();
        lines.push_back(Formatted(TrPlural("%s: its IPv4 subnets changed; %d binding does not fit "
                                           "it now",
                                           "%s: its IPv4 subnets changed; %d bindings do not fit "
                                           "it now",
                                           count),
                                  {Utf8ToUtf16(interfaceName_), Number(count)}));
    }
    // Kept at every report, so that a subnet change is told once and not again at the next apply.
    subnets_ = subnets;
    if (plan.kept) lines.push_back(nothingFits);
    // A kept table without changes gets only `nothingFits`; one with changes gets the summary too.
    if (!plan.kept || !plan.changes.empty()) {
        lines.push_back(Shown(gateway::Summary(interfaceName_, plan, leftOutCount_)));
    }
    return lines;
}

Lines GatewayJournal::Unsaid() {
    if (Said()) return {};
    MarkSaid();
    return Listed(leftOut_.size(), [&](size_t i) { return leftOut_[i]; });
}

// Both hashes start at 0; said_ keeps that from counting as said. Only the last content said is
// remembered, so a return to an earlier one tells its lines again.
bool GatewayJournal::Said() const {
    return said_ && saidContent_ == content_;
}

void GatewayJournal::MarkSaid() {
    said_ = true;
    saidContent_ = content_;
}

std::u16string GatewayJournal::WithInterface(std::u16string_view line) const {
    const std::u16string prefix = Formatted(Tr("%s: %s"), {Utf8ToUtf16(interfaceName_), u""});
    if (line.substr(0, prefix.size()) == prefix) return std::u16string(line);
    return prefix + std::u16string(line);
}

Lines GatewayJournal::Listed(size_t count,
                             const std::function<std::u16string(size_t)>& line) const {
    // With 14 under --watch, 10 lines are made and "and 4 more" follows; exactly 10 get no extra
    // line.
    const size_t shown = keeping_ ? std::min(count, kDetailLines) : count;
    Lines lines;
    lines.reserve(shown + 1);
    for (size_t i = 0; i < shown; ++i) lines.push_back(line(i));
    if (shown < count) {
        const size_t more = count - shown;
        lines.push_back(Formatted(TrPlural("%s: and %d more", "%s: and %d more", more),
                                  {Utf8ToUtf16(interfaceName_), Number(more)}));
    }
    return lines;
}

}  // namespace wksbind::cli
