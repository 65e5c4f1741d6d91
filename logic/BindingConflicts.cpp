#include "logic/BindingConflicts.h"

#include <algorithm>
#include <unordered_set>

#include "logic/RadixSort.h"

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
    for (std::uint32_t i : conflict.members) {
        if (met.insert(partnerOf(i)).second) conflict.partners.push_back(i);
    }
    return true;
}

}  // namespace

std::vector<BindingConflict> FindConflicts(const BindingTable& table,
                                           const BindingNumbers& which, bool byIp,
                                           MacCase macCase) {
    const auto ipOf = [&](std::uint32_t i) { return table.IpKey(i); };
    const auto macOf = [&](std::uint32_t i) { return table.MacKey(i, macCase); };
    const auto keyOf = [&](std::uint32_t i) { return byIp ? ipOf(i) : macOf(i); };
    const auto partnerOf = [&](std::uint32_t i) { return byIp ? macOf(i) : ipOf(i); };

    BindingNumbers byKey = which;
    RadixSort(byKey, table.size(), keyOf);
    std::vector<BindingConflict> conflicts;
    for (size_t start = 0, end; start < byKey.size(); start = end) {
        const std::uint64_t key = keyOf(byKey[start]);
        end = start + 1;
        while (end < byKey.size() && keyOf(byKey[end]) == key) ++end;
        if (end - start == 1) continue;
        BindingConflict conflict;
        conflict.byIp = byIp;
        conflict.members.assign(byKey.begin() + static_cast<std::ptrdiff_t>(start),
                                byKey.begin() + static_cast<std::ptrdiff_t>(end));
        if (AsConflict(conflict, partnerOf)) conflicts.push_back(std::move(conflict));
    }
    std::sort(conflicts.begin(), conflicts.end(), [](const auto& a, const auto& b) {
        return a.members.front() < b.members.front();
    });
    return conflicts;
}

BindingNumbers FirstOfEqualBindings(const BindingTable& table, const BindingNumbers& which,
                                    MacCase macCase) {
    const auto ipOf = [&](std::uint32_t i) { return table.IpKey(i); };
    const auto macOf = [&](std::uint32_t i) { return table.MacKey(i, macCase); };
    BindingNumbers byIp = which;
    RadixSort(byIp, table.size(), ipOf);
    BindingNumbers first(table.size());
    for (auto start = byIp.begin(), end = start; start != byIp.end(); start = end) {
        end = std::find_if(start, byIp.end(), [&](std::uint32_t i) { return ipOf(i) != ipOf(*start); });
        // Mostly every binding of an address has the same MAC.
        const bool oneMac = std::all_of(start, end, [&](std::uint32_t i) { return macOf(i) == macOf(*start); });
        if (!oneMac) std::stable_sort(start, end, [&](std::uint32_t a, std::uint32_t b) { return macOf(a) < macOf(b); });
        for (auto at = start; at != end; ++at) {
            first[*at] = at != start && macOf(at[-1]) == macOf(*at) ? first[at[-1]] : *at;
        }
    }
    return first;
}

}  // namespace wksbind
