#include "gateway/Apply.h"

#include <errno.h>
#include <linux/neighbour.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "logic/Failure.h"
#include "logic/Platform.h"

namespace wksbind::gateway {
namespace {

bool IsOwn(const Neighbour& neighbour) {
    return neighbour.protocol == kOwnProtocol;
}

// Set by hand (ip neigh, arp -s) or by the kernel itself; never learned.
bool IsStatic(const Neighbour& neighbour) {
    return (neighbour.state & (NUD_PERMANENT | NUD_NOARP)) != 0;
}

std::uint32_t Mask(unsigned prefix) {
    return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
}

bool OnSomeSubnet(std::uint32_t ip, const std::vector<Subnet>& subnets) {
    for (const Subnet& subnet : subnets) {
        if (((ip ^ subnet.address) & Mask(subnet.prefix)) == 0) return true;
    }
    return false;
}

// Why the interface cannot take `ip`; no pattern when it can.
Phrase WhyNotOn(std::uint32_t ip, const std::string& interfaceName,
                const std::vector<Subnet>& subnets) {
    const std::string text = IpText(ip);
    for (const Subnet& subnet : subnets) {
        if (subnet.address == ip) {
            return {N_("IP text \"%s\" is an address of %s itself"), {text, interfaceName}};
        }
    }
    for (const Subnet& subnet : subnets) {
        const std::uint32_t mask = Mask(subnet.prefix);
        if ((ip & mask) != (subnet.address & mask)) continue;
        if (subnet.prefix > 30) continue;  // point-to-point: no network or broadcast address
        const std::string name =
            IpText(subnet.address & mask) + "/" + std::to_string(subnet.prefix);
        if ((ip & ~mask) == 0) {
            return {N_("IP text \"%s\" is the network address of %s"), {text, name}};
        }
        if ((ip & ~mask) == ~mask) {
            return {N_("IP text \"%s\" is the broadcast address of %s"), {text, name}};
        }
    }
    if (!OnSomeSubnet(ip, subnets)) {
        return {N_("IP text \"%s\" is on none of %s's IPv4 subnets"), {text, interfaceName}};
    }
    return {nullptr, {}};
}

// What a binding that fits needs of the entry there (null: none): a missing
// or learned one is added, an own one of another MAC or state is changed, an
// own one that holds it is kept, and another program's static one is yielded.
enum class Step { Add, Change, Keep, Yield };

Step StepFor(const Neighbour* entry, const Mac& mac) {
    if (entry == nullptr) return Step::Add;
    if (!IsOwn(*entry)) return IsStatic(*entry) ? Step::Yield : Step::Add;
    return entry->state == NUD_PERMANENT && entry->mac == mac ? Step::Keep : Step::Change;
}

Phrase YieldedReason(std::uint32_t ip, const std::string& interfaceName) {
    return {N_("IP text \"%s\" has a permanent entry on %s that another program set; it is "
               "kept as it is"),
            {IpText(ip), interfaceName}};
}

using EntriesByIp = std::unordered_map<std::uint32_t, const Neighbour*>;

EntriesByIp EntriesOf(const std::vector<Neighbour>& table) {
    EntriesByIp entryOf;
    entryOf.reserve(table.size());
    for (const Neighbour& neighbour : table) entryOf[neighbour.ip] = &neighbour;
    return entryOf;
}

const Neighbour* EntryAt(const EntriesByIp& entryOf, std::uint32_t ip) {
    const auto found = entryOf.find(ip);
    return found == entryOf.end() ? nullptr : found->second;
}

// The MAC a change replaces: an own entry's, for a change.
std::optional<Mac> Old(const Neighbour* entry, Change::Kind kind) {
    if (kind != Change::Changed || entry == nullptr) return std::nullopt;
    return entry->mac;
}

// Takes a wanted binding by the step its entry needs.
void Take(Plan& plan, const std::string& interfaceName, const Wanted& binding,
          const Neighbour* entry) {
    const Step step = StepFor(entry, binding.mac);
    if (step == Step::Yield) {
        plan.yielded.insert(binding.ip);
        plan.leftOut.push_back({binding.number, YieldedReason(binding.ip, interfaceName)});
        return;
    }
    if (!plan.bound.emplace(binding.ip, binding.mac).second) return;  // a repeat
    if (step == Step::Keep) {
        ++plan.unchanged;
    } else {
        const Change::Kind kind = step == Step::Add ? Change::Added : Change::Changed;
        plan.changes.push_back({kind, binding.ip, binding.mac, Old(entry, kind)});
    }
}

// With nothing bound, only own entries on none of the subnets go.
void KeepTable(Plan& plan, const std::vector<Subnet>& subnets) {
    plan.kept = true;
    plan.changes.erase(
        std::remove_if(plan.changes.begin(), plan.changes.end(),
                       [&](const Change& change) { return OnSomeSubnet(change.ip, subnets); }),
        plan.changes.end());
}

[[noreturn]] void RaiseRefused(const std::string& interfaceName, const Change& change, int error) {
    if (error == EPERM || error == EACCES) {
        throw NotPermitted(
            {N_("%s: changing the neighbour table needs root or CAP_NET_ADMIN"), {interfaceName}});
    }
    const char* pattern = change.kind == Change::Removed
                              ? N_("%s: cannot remove the entry of %s: %s")
                              : N_("%s: cannot set the entry of %s: %s");
    RaiseSystemError(pattern, {interfaceName, IpText(change.ip)}, error);
}

// Sends the changes numbered `which`, each against the entry `entryOf` holds
// for its IP, and returns the numbers of those that met another entry than
// the one planned for (created or gone meanwhile). Raises Failure for any
// other refusal, once every request was sent.
std::vector<size_t> Send(NetlinkSocket& socket, const std::string& interfaceName,
                         int interfaceIndex, const std::vector<Change>& changes,
                         const std::vector<size_t>& which, const EntriesByIp& entryOf) {
    Requests requests;
    for (size_t number : which) {
        const Change& change = changes[number];
        if (change.kind == Change::Removed) {
            AddDeletion(requests, interfaceIndex, change.ip);
        } else {
            const bool replace = EntryAt(entryOf, change.ip) != nullptr;
            AddPermanent(requests, interfaceIndex, change.ip, change.mac, kOwnProtocol, replace);
        }
    }
    std::vector<size_t> raced;
    for (const Refusal& refusal : socket.Send(requests)) {
        const Change& change = changes[which[refusal.index]];
        const bool removal = change.kind == Change::Removed;
        if (removal && refusal.error == ENOENT) continue;  // gone already
        if (!removal && (refusal.error == EEXIST || refusal.error == ENOENT)) {
            raced.push_back(which[refusal.index]);
            continue;
        }
        RaiseRefused(interfaceName, change, refusal.error);
    }
    return raced;
}

// How often the entries that changed under a request are read and tried again.
constexpr int kRetries = 3;

// Dumps the kernel kept interrupting (each tried a few times at once) are
// read again from the start a moment later, a few times over.
constexpr int kReadRounds = 3;
constexpr std::chrono::milliseconds kReadPause{100};

// What `read` reads from the kernel, from dumps that came whole: nothing is
// ever planned from an interrupted one.
template <class Read>
auto ReadWhole(const Read& read) {
    for (int round = 1;; ++round) {
        try {
            return read();
        } catch (const DumpInterrupted&) {
            if (round == kReadRounds) throw;
        }
        std::this_thread::sleep_for(kReadPause * round);
    }
}

std::vector<Neighbour> TableOf(NetlinkSocket& socket, int interfaceIndex) {
    return ReadWhole([&] { return NeighboursOf(socket, interfaceIndex); });
}

// Takes the changes numbered `raced` again by the same rules, on the entries
// as `entryOf` holds them now; returns those still to be sent, and marks as
// `dropped` those that need no request any more.
std::vector<size_t> Retake(Plan& plan, const std::string& interfaceName,
                           const WantedBindings& wanted, const EntriesByIp& entryOf,
                           const std::vector<size_t>& raced, std::vector<bool>& dropped) {
    std::vector<size_t> pending;
    for (size_t number : raced) {
        Change& change = plan.changes[number];
        const Neighbour* entry = EntryAt(entryOf, change.ip);
        const Step step = StepFor(entry, change.mac);
        if (step == Step::Add || step == Step::Change) {
            change.kind = step == Step::Add ? Change::Added : Change::Changed;
            change.old = Old(entry, change.kind);
            pending.push_back(number);
            continue;
        }
        dropped[number] = true;
        if (step == Step::Keep) {
            ++plan.unchanged;
            continue;
        }
        plan.bound.erase(change.ip);
        const auto binding = std::find_if(wanted.begin(), wanted.end(),
                                          [&](const Wanted& w) { return w.ip == change.ip; });
        if (binding != wanted.end()) Take(plan, interfaceName, *binding, entry);
    }
    return pending;
}

// Carries out the plan against `table` as read before. A binding whose
// entry changed under its request is taken again by the same rules, on the
// entry as it is now.
void CarryOut(NetlinkSocket& socket, const std::string& interfaceName, int interfaceIndex,
              const WantedBindings& wanted, std::vector<Neighbour> table, Plan& plan) {
    std::vector<size_t> pending(plan.changes.size());
    for (size_t i = 0; i < pending.size(); ++i) pending[i] = i;
    std::vector<bool> dropped(plan.changes.size());
    for (int attempt = 0; !pending.empty(); ++attempt) {
        const std::vector<size_t> raced =
            Send(socket, interfaceName, interfaceIndex, plan.changes, pending, EntriesOf(table));
        if (raced.empty()) break;
        if (attempt == kRetries) RaiseRefused(interfaceName, plan.changes[raced[0]], EEXIST);
        try {
            table = TableOf(socket, interfaceIndex);
        } catch (const DumpInterrupted&) {
            // Some changes were made: the raced one is what failed.
            RaiseRefused(interfaceName, plan.changes[raced[0]], EEXIST);
        }
        pending = Retake(plan, interfaceName, wanted, EntriesOf(table), raced, dropped);
    }
    size_t kept = 0;
    for (size_t i = 0; i < plan.changes.size(); ++i) {
        if (!dropped[i]) plan.changes[kept++] = plan.changes[i];
    }
    plan.changes.resize(kept);
}

}  // namespace

Plan PlanTable(const std::string& interfaceName, const WantedBindings& wanted,
               const std::vector<Subnet>& subnets, const std::vector<Neighbour>& table) {
    const EntriesByIp entryOf = EntriesOf(table);
    Plan plan;
    plan.subnets = subnets;
    plan.bound.reserve(wanted.size());
    for (const Wanted& binding : wanted) {
        Phrase why = WhyNotOn(binding.ip, interfaceName, subnets);
        if (why.pattern != nullptr) {
            plan.leftOut.push_back({binding.number, std::move(why)});
            continue;
        }
        Take(plan, interfaceName, binding, EntryAt(entryOf, binding.ip));
    }
    for (const Neighbour& neighbour : table) {
        if (IsOwn(neighbour) && plan.bound.count(neighbour.ip) == 0) {
            plan.changes.push_back({Change::Removed, neighbour.ip, {}, neighbour.mac});
        }
    }
    if (plan.bound.empty()) KeepTable(plan, subnets);
    return plan;
}

bool AgreesWith(const std::unordered_map<std::uint32_t, Mac>& bound,
                const std::unordered_set<std::uint32_t>& yielded, const Neighbour& neighbour,
                bool deleted) {
    if (yielded.count(neighbour.ip) != 0) {
        return !deleted && !IsOwn(neighbour) && IsStatic(neighbour);
    }
    const auto found = bound.find(neighbour.ip);
    if (found == bound.end()) return deleted || !IsOwn(neighbour);
    return !deleted && IsOwn(neighbour) && neighbour.state == NUD_PERMANENT &&
           neighbour.mac == found->second;
}

Plan ApplyBindings(NetlinkSocket& socket, const std::string& interfaceName, int interfaceIndex,
                   const WantedBindings& wanted) {
    // The subnets and the table as one reading: both again when either was
    // interrupted.
    auto [subnets, table] = ReadWhole([&] {
        std::vector<Neighbour> neighbours = NeighboursOf(socket, interfaceIndex);
        return std::pair(SubnetsOf(socket, interfaceIndex), std::move(neighbours));
    });
    Plan plan = PlanTable(interfaceName, wanted, subnets, table);
    CarryOut(socket, interfaceName, interfaceIndex, wanted, std::move(table), plan);
    return plan;
}

int FindInterface(const std::string& interfaceName) {
    const int index = InterfaceIndex(interfaceName);
    if (index == 0) {
        throw GatewayFailure({N_("%s: no such interface"), {interfaceName}});
    }
    return index;
}

size_t RemoveOwnEntries(NetlinkSocket& socket, const std::string& interfaceName) {
    const int index = FindInterface(interfaceName);
    std::vector<Neighbour> table = TableOf(socket, index);
    Plan plan;
    for (const Neighbour& neighbour : table) {
        if (IsOwn(neighbour)) plan.changes.push_back({Change::Removed, neighbour.ip, {}});
    }
    CarryOut(socket, interfaceName, index, WantedBindings(), std::move(table), plan);
    return plan.changes.size();
}

Phrase Summary(const std::string& interfaceName, const Plan& plan, size_t leftOutBefore) {
    size_t count[3] = {};
    for (const Change& change : plan.changes) ++count[change.kind];
    return {N_("%s: %s added, %s changed, %s removed, %s unchanged, %s left out"),
            {interfaceName, std::to_string(count[Change::Added]),
             std::to_string(count[Change::Changed]), std::to_string(count[Change::Removed]),
             std::to_string(plan.unchanged), std::to_string(leftOutBefore + plan.leftOut.size())}};
}

Phrase ChangeLine(const std::string& interfaceName, const Change& change) {
    switch (change.kind) {
        case Change::Added:
            return {N_("%s: added %s %s"), {interfaceName, IpText(change.ip), MacText(change.mac)}};
        case Change::Changed:
            if (!change.old || *change.old == change.mac) {  // made permanent
                return {N_("%s: changed %s to %s"),
                        {interfaceName, IpText(change.ip), MacText(change.mac)}};
            }
            return {N_("%s: changed %s from %s to %s"),
                    {interfaceName, IpText(change.ip), MacText(*change.old), MacText(change.mac)}};
        case Change::Removed:
            break;
    }
    if (!change.old) return {N_("%s: removed %s"), {interfaceName, IpText(change.ip)}};
    return {N_("%s: removed %s %s"), {interfaceName, IpText(change.ip), MacText(*change.old)}};
}

}  // namespace wksbind::gateway
