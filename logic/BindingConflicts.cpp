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
                                           const std::vector<std::uint32_t>& which, bool byIp,
                                           MacCase macCase) {
    const auto ipOf = [&](std::uint32_t i) { return table.IpKey(i); };
    const auto macOf = [&](std::uint32_t i) { return table.MacKey(i, macCase); };
    const auto keyOf = [&](std::uint32_t i) { return byIp ? ipOf(i) : macOf(i); };
    const auto partnerOf = [&](std::uint32_t i) { return byIp ? macOf(i) : ipOf(i); };

    std::vector<std::uint32_t> byKey = which;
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

std::vector<std::uint32_t> FirstOfEqualBindings(const BindingTable& table,
                                                const std::vector<std::uint32_t>& which,
                                                MacCase macCase) {
    const auto macOf = [&](std::uint32_t i) { return table.MacKey(i, macCase); };
    std::vector<std::uint32_t> byBinding = which;
    RadixSort(byBinding, table.size(), macOf);
    RadixSort(byBinding, table.size(), [&](std::uint32_t i) { return table.IpKey(i); });
    std::vector<std::uint32_t> first(table.size());
    for (size_t k = 0; k < byBinding.size(); ++k) {
        const std::uint32_t i = byBinding[k];
        const std::uint32_t before = k > 0 ? byBinding[k - 1] : i;
        const bool same = k > 0 && table.IpKey(before) == table.IpKey(i) && macOf(before) == macOf(i);
        first[i] = same ? first[before] : i;
    }
    return first;
}

}  // namespace wksbind
