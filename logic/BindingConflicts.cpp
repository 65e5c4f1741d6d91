/*
 * Finds keys bound to more than one partner, and bindings that repeat an earlier one. Both
 * searches group the given binding numbers by a key from the table, and count on each group
 * keeping file order, so that its front is its earliest binding. In the conflict search a group
 * has either several partners or a single one; the latter, grouped by IP, holds equal bindings, so
 * one grouping can give both answers. A table of firsts is filled only once a repeat turns up:
 * left empty, it means there was none.
 */
#include "logic/BindingConflicts.h"

#include <algorithm>
#include <unordered_set>

#include "logic/EqualKeyGroups.h"

namespace wksbind {
namespace {

// A key's bindings, `members` in file order, as a conflict: each partner's
// first binding, when there is more than one partner.
template <class PartnerOf>
bool AsConflict(BindingConflict& conflict, const PartnerOf& partnerOf) {
    const std::uint64_t first = partnerOf(conflict.members.front());
    const bool one = std::all_of(conflict.members.begin(), conflict.members.end(),
                                 [&](std::uint32_t i) { return partnerOf(i) == first; });
    if (one) return false;
    std::unordered_set<std::uint64_t> met;
    // With members 2, 5, 7 bound to partners A, B, A, the insert succeeds for 2 and 5 only, so
    // these become the partners.
    for (std::uint32_t i : conflict.members) {
        if (met.insert(partnerOf(i)).second) conflict.partners.push_back(i);
    }
    return true;
}

// Equal bindings (`members`, in file order): each one's first is the first.
void MarkEqual(const BindingNumbers& members, const BindingNumbers& which, size_t size,
               BindingNumbers& first) {
    // Done for the first group with repeats only: doing it again would undo the firsts already
    // marked. Hence the caller has to pass the table in empty.
    if (first.empty()) {
        first.resize(size);
        for (std::uint32_t i : which) first[i] = i;
    }
    for (std::uint32_t i : members) first[i] = members.front();
}

}  // namespace

std::vector<BindingConflict> FindConflicts(const BindingTable& table, const BindingNumbers& which,
                                           bool byIp, MacCase macCase,
                                           BindingNumbers* firstOfEqual) {
    const auto ipOf = [&](std::uint32_t i) { return table.IpKey(i); };
    const auto macOf = [&](std::uint32_t i) { return table.MacKey(i, macCase); };
    const auto keyOf = [&](std::uint32_t i) { return byIp ? ipOf(i) : macOf(i); };
    const auto partnerOf = [&](std::uint32_t i) { return byIp ? macOf(i) : ipOf(i); };

    std::vector<BindingConflict> conflicts;
    ForEachGroupOfEqualKeys(which, keyOf, [&](auto first, auto end) {
        BindingConflict conflict;
        conflict.byIp = byIp;
        conflict.members.assign(first, end);
        if (AsConflict(conflict, partnerOf)) {
            conflicts.push_back(std::move(conflict));
        } else if (byIp && firstOfEqual && conflict.members.size() > 1) {
            MarkEqual(conflict.members, which, table.size(), *firstOfEqual);
        }
    });
    // A binding has one key and so sits in one group: no two fronts are equal, and the order is
    // definite.
    std::sort(conflicts.begin(), conflicts.end(),
              [](const auto& a, const auto& b) { return a.members.front() < b.members.front(); });
    return conflicts;
}

BindingNumbers FirstOfEqualBindings(const BindingTable& table, const BindingNumbers& which,
                                    MacCase macCase) {
    const auto ipOf = [&](std::uint32_t i) { return table.IpKey(i); };
    const auto macOf = [&](std::uint32_t i) { return table.MacKey(i, macCase); };
    BindingNumbers first;
    std::vector<std::uint32_t> group;
    ForEachGroupOfEqualKeys(which, ipOf, [&](auto start, auto end) {
        // By MAC, each run's first binding the earliest (the group is in file order).
        group.assign(start, end);
        std::stable_sort(group.begin(), group.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return macOf(a) < macOf(b); });
        for (size_t k = 1; k < group.size(); ++k) {
            if (macOf(group[k - 1]) != macOf(group[k])) continue;
            if (first.empty()) {
                first.resize(table.size());
                for (std::uint32_t i : which) first[i] = i;
            }
            // The earliest number is handed along the run: for 3, 6, 9 with one MAC, first[6]
            // takes 3 from first[3], then first[9] takes 3 from first[6].
            first[group[k]] = first[group[k - 1]];
        }
    });
    return first;
}

}  // namespace wksbind
