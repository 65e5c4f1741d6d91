#include "cli/BindingChecks.h"

#include <unordered_map>
#include <unordered_set>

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

std::u16string Quoted(std::u16string_view text) {
    return u"\"" + std::u16string(text) + u"\"";
}

std::u16string Decimal(size_t number) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number != 0);
    return digits;
}

std::u16string Numbered(size_t index) {
    return u"binding " + Decimal(index);
}

// The texts that one key text is bound to, each with the first binding
// (counted from 1) that binds it.
using Partners = std::vector<std::pair<std::u16string, size_t>>;

// For each key text bound to more than one partner text:
//   <what> "key" is bound to N different <others>: "a" (binding i), "b" (binding j)
void ReportConflicts(const std::vector<Binding>& bindings, bool byIp, Lines& problems) {
    std::unordered_map<std::u16string, Partners> partners;
    std::vector<const std::u16string*> order;
    std::unordered_set<std::u16string> pairs;
    for (size_t i = 0; i < bindings.size(); ++i) {
        const std::u16string& key = byIp ? bindings[i].ip : bindings[i].mac;
        const std::u16string& other = byIp ? bindings[i].mac : bindings[i].ip;
        auto [it, added] = partners.try_emplace(key);
        if (added) order.push_back(&it->first);
        Partners& texts = it->second;
        // Neither text holds U+0000, which ends the file's text.
        if (pairs.insert(key + u'\0' + other).second) texts.emplace_back(other, i + 1);
    }
    for (const std::u16string* key : order) {
        const Partners& texts = partners.at(*key);
        if (texts.size() < 2) continue;
        std::u16string line = (byIp ? u"IP text " : u"MAC text ") + Quoted(*key) +
                              u" is bound to " + Decimal(texts.size()) +
                              (byIp ? u" different MAC texts: " : u" different IP texts: ");
        for (size_t t = 0; t < texts.size(); ++t) {
            if (t != 0) line += u", ";
            line += Quoted(texts[t].first) + u" (" + Numbered(texts[t].second) + u")";
        }
        problems.push_back(std::move(line));
    }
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

Lines FindProblems(const std::vector<Binding>& bindings) {
    Lines problems;
    for (size_t i = 0; i < bindings.size(); ++i) {
        const Binding& binding = bindings[i];
        const std::u16string where = Numbered(i + 1) + u": ";
        if (!ParseIpv4(binding.ip)) {
            problems.push_back(where + u"IP text " + Quoted(binding.ip) +
                               u" is not a dotted IPv4 address");
        }
        if (!IsMacText(binding.mac)) {
            problems.push_back(where + u"MAC text " + Quoted(binding.mac) +
                               u" is not six groups of two hexadecimal digits");
        }
        const std::u16string line = binding.ip + u" " + binding.mac;
        if (!IsBatchSafe(line)) {
            problems.push_back(
                where + Quoted(line) +
                u" is left out of the batch: it holds characters other than letters, "
                u"digits, \".\", \"-\", \":\" and blanks");
        }
    }
    ReportConflicts(bindings, true, problems);
    ReportConflicts(bindings, false, problems);
    return problems;
}

}  // namespace wksbind::cli
