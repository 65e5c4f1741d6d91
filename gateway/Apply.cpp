#include "gateway/Apply.h"

#include <linux/neighbour.h>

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

// Why the interface cannot take `ip`; no pattern when it can.
Phrase WhyNotOn(std::uint32_t ip, const std::string& interfaceName,
                const std::vector<Subnet>& subnets) {
    const std::string text = IpText(ip);
    bool onSubnet = false;
    for (const Subnet& subnet : subnets) {
        if (subnet.address == ip) {
            return {N_("IP text \"%s\" is an address of %s itself"), {text, interfaceName}};
        }
    }
    for (const Subnet& subnet : subnets) {
        const std::uint32_t mask = Mask(subnet.prefix);
        if ((ip & mask) != (subnet.address & mask)) continue;
        onSubnet = true;
        if (subnet.prefix > 30) continue;  // point-to-point: no network or broadcast address
        const std::string name =
            IpText(subnet.address & mask) + "/" + std::to_string(subnet.prefix);
        if ((ip & ~mask) == 0) return {N_("IP text \"%s\" is the network address of %s"), {text, name}};
        if ((ip & ~mask) == ~mask) {
            return {N_("IP text \"%s\" is the broadcast address of %s"), {text, name}};
        }
    }
    if (!onSubnet) {
        return {N_("IP text \"%s\" is on none of %s's IPv4 subnets"), {text, interfaceName}};
    }
    return {nullptr, {}};
}

Phrase WhyNotOn(std::uint32_t ip, const std::string& interfaceName,
                const std::vector<Subnet>& subnets, const Neighbour* entry) {
    Phrase why = WhyNotOn(ip, interfaceName, subnets);
    if (why.pattern == nullptr && entry != nullptr && !IsOwn(*entry) && IsStatic(*entry)) {
        why = {N_("IP text \"%s\" has a permanent entry on %s that another program set; it is "
                  "kept as it is"),
               {IpText(ip), interfaceName}};
    }
    return why;
}

// Carries out the changes. Raises Failure naming the first one the kernel
// refused.
void CarryOut(NetlinkSocket& socket, const std::string& interfaceName, int interfaceIndex,
              const std::vector<Change>& changes) {
    Requests requests;
    for (const Change& change : changes) {
        if (change.kind == Change::Removed) {
            AddDeletion(requests, interfaceIndex, change.ip);
        } else {
            AddPermanent(requests, interfaceIndex, change.ip, change.mac, kOwnProtocol);
        }
    }
    if (const std::optional<Refusal> refusal = socket.Send(requests)) {
        const Change& change = changes[refusal->index];
        const char* pattern = change.kind == Change::Removed
                                  ? N_("%s: cannot remove the entry of %s: %s")
                                  : N_("%s: cannot set the entry of %s: %s");
        RaiseSystemError(pattern, {interfaceName, IpText(change.ip)}, refusal->error);
    }
}

}  // namespace

Plan PlanTable(const std::string& interfaceName, const WantedBindings& wanted,
               const std::vector<Subnet>& subnets, const std::vector<Neighbour>& table) {
    std::unordered_map<std::uint32_t, const Neighbour*> entryOf;
    entryOf.reserve(table.size());
    for (const Neighbour& neighbour : table) entryOf[neighbour.ip] = &neighbour;

    Plan plan;
    plan.subnets = subnets;
    plan.bound.reserve(wanted.size());
    for (const Wanted& binding : wanted) {
        const auto found = entryOf.find(binding.ip);
        const Neighbour* entry = found == entryOf.end() ? nullptr : found->second;
        Phrase why = WhyNotOn(binding.ip, interfaceName, subnets, entry);
        if (why.pattern != nullptr) {
            plan.leftOut.push_back({binding.number, std::move(why)});
            continue;
        }
        if (!plan.bound.emplace(binding.ip, binding.mac).second) continue;  // a repeat
        if (entry == nullptr || !IsOwn(*entry)) {
            plan.changes.push_back({Change::Added, binding.ip, binding.mac});
        } else if (entry->state != NUD_PERMANENT || entry->mac != binding.mac) {
            plan.changes.push_back({Change::Changed, binding.ip, binding.mac, entry->mac});
        } else {
            ++plan.unchanged;
        }
    }
    for (const Neighbour& neighbour : table) {
        if (IsOwn(neighbour) && plan.bound.count(neighbour.ip) == 0) {
            plan.changes.push_back({Change::Removed, neighbour.ip, {}, neighbour.mac});
        }
    }
    return plan;
}

bool AgreesWith(const std::unordered_map<std::uint32_t, Mac>& bound, const Neighbour& neighbour,
                bool deleted) {
    const auto found = bound.find(neighbour.ip);
    if (found == bound.end()) return deleted || !IsOwn(neighbour);
    return !deleted && IsOwn(neighbour) && neighbour.state == NUD_PERMANENT &&
           neighbour.mac == found->second;
}

Plan ApplyBindings(NetlinkSocket& socket, const std::string& interfaceName, int interfaceIndex,
                   const WantedBindings& wanted) {
    Plan plan = PlanTable(interfaceName, wanted, SubnetsOf(socket, interfaceIndex),
                          NeighboursOf(socket, interfaceIndex));
    if (plan.bound.empty()) {
        plan.kept = true;
        plan.changes.clear();
        return plan;
    }
    CarryOut(socket, interfaceName, interfaceIndex, plan.changes);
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
    std::vector<Change> changes;
    for (const Neighbour& neighbour : NeighboursOf(socket, index)) {
        if (IsOwn(neighbour)) changes.push_back({Change::Removed, neighbour.ip, {}});
    }
    CarryOut(socket, interfaceName, index, changes);
    return changes.size();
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
