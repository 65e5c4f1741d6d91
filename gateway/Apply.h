// Making an interface's IPv4 neighbour table hold exactly the bindings
// wanted: permanent entries marked as this program's own (NDA_PROTOCOL), its
// stale ones removed, other programs' permanent entries left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gateway/NeighbourTable.h"
#include "gateway/Phrase.h"
#include "logic/LargeArray.h"

namespace wksbind::gateway {

// The mark of this program's entries (`ip neigh ... protocol 205`).
constexpr std::uint8_t kOwnProtocol = 205;

// A sound binding, with its number in the file (counted from 1).
struct Wanted {
    std::uint32_t ip;
    Mac mac;
    std::uint32_t number;
};

// The bindings wanted, one for each workstation at most.
using WantedBindings = LargeArray<Wanted>;

// A binding that the interface cannot take, and why (in --check's words,
// to follow "binding N: ").
struct LeftOut {
    size_t number;
    Phrase reason;
};

struct Change {
    enum Kind { Added, Changed, Removed } kind;
    std::uint32_t ip;
    Mac mac;                      // the new one; unset for a removal
    std::optional<Mac> old = {};  // the entry's one before, for a change or a removal
};

struct Plan {
    std::vector<Change> changes;
    size_t unchanged = 0;
    std::vector<LeftOut> leftOut;
    // What the table holds of this program's once the plan is carried out.
    std::unordered_map<std::uint32_t, Mac> bound;
    // Wanted IPs left to another program's permanent entry.
    std::unordered_set<std::uint32_t> yielded;
    // No wanted binding could be bound: the table is kept, but for own
    // entries on none of the interface's subnets, which go.
    bool kept = false;
    // The interface's subnets the plan was made for.
    std::vector<Subnet> subnets;
};

// The kernel refused a change for want of the right to make it.
class NotPermitted : public GatewayFailure {
  public:
    using GatewayFailure::GatewayFailure;
};

// What to change in `table` (the interface's entries) so that it holds the
// wanted bindings that lie on one of `subnets`: a wanted IP without an entry
// or with a learned one is added, an own entry with another MAC or state is
// changed, an own entry not wanted is removed. A wanted IP that another
// program holds as a permanent entry, that lies on none of the subnets, or
// that is an address of the interface or a subnet's network or broadcast
// address, is left out. When none can be bound, the plan is `kept`: it only
// removes own entries on none of the subnets.
Plan PlanTable(const std::string& interfaceName, const WantedBindings& wanted,
               const std::vector<Subnet>& subnets, const std::vector<Neighbour>& table);

// True when `neighbour` is what `bound` wants it to be (an own permanent
// entry of the bound MAC), is still the other program's permanent entry of a
// `yielded` IP, or is no business of ours (an IP not wanted, not marked as
// ours).
bool AgreesWith(const std::unordered_map<std::uint32_t, Mac>& bound,
                const std::unordered_set<std::uint32_t>& yielded, const Neighbour& neighbour,
                bool deleted);

// Reads the interface's subnets and table, plans and carries out the plan.
// An entry is only created where there is none and only replaced where it is
// own or learned: one that another program set meanwhile is left to it (and
// the plan says so). When none of the wanted bindings can be bound, the plan
// has `kept` set: a file that lost its bindings never empties the table.
// Nothing is planned from a dump the kernel marked as interrupted: it is read
// again, and DumpInterrupted raised when it stays so.
// Raises NotPermitted when the kernel refuses for want of the right.
Plan ApplyBindings(NetlinkSocket& socket, const std::string& interfaceName, int interfaceIndex,
                   const WantedBindings& wanted);

// The interface by name; raises Failure when there is none.
int FindInterface(const std::string& interfaceName);

// Removes every entry of this program's from the interface and returns how
// many there were.
size_t RemoveOwnEntries(NetlinkSocket& socket, const std::string& interfaceName);

// "br-lan: 3 added, 1 changed, 2 removed, 196 unchanged, 4 left out".
Phrase Summary(const std::string& interfaceName, const Plan& plan, size_t leftOutBefore);

// "br-lan: added 192.168.0.9 00:1a:2b:3c:4d:5e", "br-lan: changed 192.168.0.9
// from 00:1a:2b:3c:4d:5e to 00:1a:2b:3c:4d:5f", "br-lan: removed 192.168.0.9
// 00:1a:2b:3c:4d:5e".
Phrase ChangeLine(const std::string& interfaceName, const Change& change);

}  // namespace wksbind::gateway
