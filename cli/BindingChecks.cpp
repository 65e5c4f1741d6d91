#include "cli/BindingChecks.h"

#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "cli/Translation.h"
#include "logic/BindingFormats.h"
#include "logic/WorkstationReader.h"

namespace wksbind::cli {
namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(char16_t c) {
    return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

std::u16string Decimal(size_t number) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number != 0);
    return digits;
}

// A MAC text as compared with the case of letters ignored.
std::u16string FoldedCase(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return text;
}

}  // namespace

std::vector<Binding> ScanBindings(std::u16string_view text) {
    std::vector<Binding> bindings;
    ForEachBinding(text, [&](std::u16string_view ip, std::u16string_view mac) {
        bindings.push_back({std::u16string(ip), std::u16string(mac)});
    });
    return bindings;
}

std::optional<std::uint32_t> ParseIpv4(std::u16string_view text) {
    std::uint32_t address = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part != 0) {
            if (at >= text.size() || text[at] != u'.') return std::nullopt;
            ++at;
        }
        const size_t start = at;
        unsigned number = 0;
        while (at < text.size() && IsDigit(text[at]) && at - start < 3) {
            number = number * 10 + static_cast<unsigned>(text[at++] - u'0');
        }
        const size_t length = at - start;
        if (length == 0 || number > 255 || (length > 1 && text[start] == u'0')) return std::nullopt;
        address = address << 8 | number;
    }
    if (at != text.size()) return std::nullopt;
    return address;
}

bool IsMacText(std::u16string_view text) {
    if (text.size() != 17) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool ok = i % 3 == 2 ? text[i] == u'-' : IsHexDigit(text[i]);
        if (!ok) return false;
    }
    return true;
}

std::uint64_t MacNumber(std::u16string_view macText) {
    const auto digit = [](char16_t c) { return IsDigit(c) ? c - u'0' : (c | 0x20) - u'a' + 10; };
    std::uint64_t number = 0;
    for (size_t i = 0; i + 1 < macText.size(); i += 3) {
        number = number << 8 |
                 static_cast<std::uint64_t>(digit(macText[i]) << 4 | digit(macText[i + 1]));
    }
    return number;
}

std::u16string NotDottedIpv4Text(const Binding& binding) {
    return Formatted(Tr("IP text \"%s\" is not a dotted IPv4 address"), {binding.ip});
}

std::u16string NotMacText(const Binding& binding) {
    return Formatted(Tr("MAC text \"%s\" is not six groups of two hexadecimal digits"),
                     {binding.mac});
}

std::u16string UnsoundIpText(const Binding& binding) {
    const std::optional<std::uint32_t> address = ParseIpv4(binding.ip);
    if (!address) return {};
    const std::uint32_t first = *address >> 24;
    const auto about = [&](const char* pattern) { return Formatted(Tr(pattern), {binding.ip}); };
    if (first == 0) return about(N_("IP text \"%s\" is in 0.0.0.0/8, which is no host's address"));
    if (first == 127) return about(N_("IP text \"%s\" is a loopback address"));
    if (first >= 224) return about(N_("IP text \"%s\" is a multicast, reserved or broadcast address"));
    return {};
}

std::u16string UnsoundMacText(const Binding& binding) {
    if (!IsMacText(binding.mac)) return {};
    const std::uint64_t mac = MacNumber(binding.mac);
    const auto about = [&](const char* pattern) { return Formatted(Tr(pattern), {binding.mac}); };
    // The group bit is the lowest bit of the first byte.
    if ((mac >> 40) & 1) return about(N_("MAC text \"%s\" is a broadcast or multicast address"));
    if (mac == 0) return about(N_("MAC text \"%s\" is all zeros"));
    return {};
}

std::u16string AboutBinding(size_t number, std::u16string_view problem) {
    return Formatted(Tr("binding %d: %s"), {Decimal(number), problem});
}

std::vector<Conflict> FindConflicts(const std::vector<Binding>& bindings,
                                    const std::vector<size_t>& which, bool byIp, MacCase macCase) {
    auto compared = [&](const std::u16string& text, bool isMac) {
        return isMac && macCase == MacCase::Ignored ? FoldedCase(text) : text;
    };
    std::unordered_map<std::u16string, size_t> slotOfKey;
    std::vector<Conflict> keys;
    std::unordered_set<std::u16string> pairs;
    std::vector<size_t> slotOfBinding;
    slotOfBinding.reserve(which.size());
    for (size_t i : which) {
        const std::u16string& key = byIp ? bindings[i].ip : bindings[i].mac;
        const std::u16string& other = byIp ? bindings[i].mac : bindings[i].ip;
        const std::u16string comparedKey = compared(key, !byIp);
        auto [it, added] = slotOfKey.try_emplace(comparedKey, keys.size());
        if (added) keys.push_back({byIp, key, {}, {}});
        slotOfBinding.push_back(it->second);
        // Neither text holds U+0000, which ends the file's text.
        if (pairs.insert(comparedKey + u'\0' + compared(other, byIp)).second) {
            keys[it->second].partners.emplace_back(other, i + 1);
        }
    }
    for (size_t n = 0; n < which.size(); ++n) {
        Conflict& conflict = keys[slotOfBinding[n]];
        if (conflict.partners.size() > 1) conflict.members.push_back(which[n] + 1);
    }
    std::vector<Conflict> conflicts;
    for (Conflict& conflict : keys) {
        if (conflict.partners.size() > 1) conflicts.push_back(std::move(conflict));
    }
    return conflicts;
}

std::u16string ConflictText(const Conflict& conflict, size_t shown) {
    const size_t count = conflict.partners.size();
    // TRANSLATORS: between the texts that one text is bound to.
    const std::u16string separator = Tr(", ");
    std::u16string partners;
    for (size_t t = 0; t < count; ++t) {
        if (t != 0) partners += separator;
        if (t == shown) {
            partners +=
                Formatted(TrPlural("and %d more", "and %d more", count - t), {Decimal(count - t)});
            break;
        }
        partners += Formatted(Tr("\"%s\" (binding %d)"),
                              {conflict.partners[t].first, Decimal(conflict.partners[t].second)});
    }
    const std::u16string pattern =
        conflict.byIp ? TrPlural("IP text \"%s\" is bound to %d different MAC text: %s",
                                 "IP text \"%s\" is bound to %d different MAC texts: %s", count)
                      : TrPlural("MAC text \"%s\" is bound to %d different IP text: %s",
                                 "MAC text \"%s\" is bound to %d different IP texts: %s", count);
    return Formatted(pattern, {conflict.key, Decimal(count), partners});
}

Lines FindProblems(const std::vector<Binding>& bindings) {
    Lines problems;
    for (size_t i = 0; i < bindings.size(); ++i) {
        const Binding& binding = bindings[i];
        if (!ParseIpv4(binding.ip))
            problems.push_back(AboutBinding(i + 1, NotDottedIpv4Text(binding)));
        if (const std::u16string unsound = UnsoundIpText(binding); !unsound.empty())
            problems.push_back(AboutBinding(i + 1, unsound));
        if (!IsMacText(binding.mac)) problems.push_back(AboutBinding(i + 1, NotMacText(binding)));
        if (const std::u16string unsound = UnsoundMacText(binding); !unsound.empty())
            problems.push_back(AboutBinding(i + 1, unsound));
        const std::u16string line = binding.ip + u" " + binding.mac;
        if (!IsBatchSafe(line)) {
            problems.push_back(AboutBinding(
                i + 1, Formatted(Tr("\"%s\" is left out of the batch: it holds characters other "
                                    "than letters, digits, \".\", \"-\", \":\" and blanks"),
                                 {line})));
        }
    }
    std::vector<size_t> all(bindings.size());
    std::iota(all.begin(), all.end(), size_t{0});
    for (const bool byIp : {true, false}) {
        for (const Conflict& conflict : FindConflicts(bindings, all, byIp, MacCase::Exact)) {
            problems.push_back(ConflictText(conflict));
        }
    }
    return problems;
}

}  // namespace wksbind::cli
