/*
 * Turns doubtful bindings of a table into lines of text for a person. FindProblems sends a binding
 * through AddTextProblems when it is held as text or when IsSoundCompact does not pass it, and
 * then adds the conflicts between bindings. The functions that judge one text return an empty
 * string when there is nothing to report, so their callers test for that. Bindings are indexed
 * from 0 inside and numbered from 1 in the messages. No state is kept between calls.
 */
#include "cli/BindingChecks.h"

#include "cli/Translation.h"
#include "logic/BindingFormats.h"
#include "logic/Platform.h"
#include "logic/WorkstationReader.h"

namespace wksbind::cli {
namespace {

// Digits come out lowest first, so each is put in front: 907 grows as "7", "07", "907". The test
// stands at the end of the loop so that 0 still gives "0".
std::u16string Decimal(size_t number) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number != 0);
    return digits;
}

// Four numbers 0-255 of one to three digits joined by ".", one of them
// written with a leading zero ("192.168.000.19").
bool IsDottedWithLeadingZero(std::u16string_view ip) {
    bool leadingZero = false;
    for (int part = 0; part < 4; ++part) {
        if (part != 0) {
            // The text may have run out, as "10.0" does at the third part, so emptiness is tested
            // before front() is read.
            if (ip.empty() || ip.front() != u'.') return false;
            ip.remove_prefix(1);
        }
        size_t digits = 0;
        unsigned value = 0;
        // The bound of four digits lets the test below see that a number is too long, and keeps
        // `value` at 9999 or less however long the run of digits is.
        while (digits < ip.size() && ip[digits] >= u'0' && ip[digits] <= u'9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(ip[digits] - u'0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        // A single "0" is an ordinary number; "00" and "019" have a leading zero. One such part is
        // enough, and a later part without one does not clear the flag.
        leadingZero = leadingZero || (digits > 1 && ip.front() == u'0');
        ip.remove_prefix(digits);
    }
    return ip.empty() && leadingZero;
}

// The problems of one binding held as text, in --check's order.
void AddTextProblems(const BindingTable& table, size_t i, Lines& problems) {
    // The tests are independent, so one binding can give several lines. Some exclude each other by
    // their own guards: UnsoundIpText says nothing without an address, and the last two MAC tests
    // say nothing without a MAC number.
    const std::u16string ip = table.IpText(i), mac = table.MacText(i);
    const std::optional<std::uint32_t> address = table.Address(i);
    if (!address) problems.push_back(AboutBinding(i + 1, NotDottedIpv4Text(ip)));
    if (const std::u16string unsound = UnsoundIpText(table, i); !unsound.empty())
        problems.push_back(AboutBinding(i + 1, unsound));
    if (!table.HasMacNumber(i)) problems.push_back(AboutBinding(i + 1, NotMacText(mac)));
    if (const std::u16string partial = PartialMacText(table, i); !partial.empty())
        problems.push_back(AboutBinding(i + 1, partial));
    if (const std::u16string unsound = UnsoundMacText(table, i); !unsound.empty())
        problems.push_back(AboutBinding(i + 1, unsound));
    const std::u16string line = ip + u" " + mac;
    if (!IsBatchSafe(line)) {
        problems.push_back(AboutBinding(
            i + 1, Formatted(Tr("\"%s\" is left out of the batch: it holds characters other "
                                "than letters, digits, \".\", \"-\", \":\" and blanks"),
                             {line})));
    }
}

// Whether a binding held as numbers names a workstation (as UnsoundIpText,
// PartialMacText and UnsoundMacText find).
bool IsSoundCompact(const BindingTable& table, size_t i) {
    // The address is read without a test, so this may be asked only of a compact binding;
    // FindProblems checks IsCompact first. The rules must stay as strict as those of the three
    // text functions: a binding passed here is never shown to them, while one failed needlessly
    // only costs a fruitless AddTextProblems.
    const std::uint32_t first = *table.Address(i) >> 24;
    const std::uint64_t mac = table.MacNumberOf(i);
    return first != 0 && first != 127 && first < 224 && !table.PartialSectionName(i) &&
           !((mac >> 40) & 1) && mac != 0;
}

}  // namespace

// The views are copied into strings of their own, so the result does not depend on `text` staying
// alive.
std::vector<Binding> ScanBindings(std::u16string_view text) {
    std::vector<Binding> bindings;
    ForEachBinding(text, [&](std::u16string_view ip, std::u16string_view mac) {
        bindings.push_back({std::u16string(ip), std::u16string(mac)});
    });
    return bindings;
}

std::u16string NotDottedIpv4Text(std::u16string_view ip) {
    const auto about = [&](const char* pattern) {
        return Formatted(Tr(pattern), {std::u16string(ip)});
    };
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
    if (!ip.empty() && blank(ip.back())) {
        return about(N_("IP text \"%s\" is not a dotted IPv4 address: it ends in a blank"));
    }
    if (!ip.empty() && blank(ip.front())) {
        return about(N_("IP text \"%s\" is not a dotted IPv4 address: it begins with a blank"));
    }
    if (IsDottedWithLeadingZero(ip)) {
        return about(
            N_("IP text \"%s\" is not a dotted IPv4 address: a number in it has a leading zero, "
               "which arp.exe reads as octal"));
    }
    return about(N_("IP text \"%s\" is not a dotted IPv4 address"));
}

std::u16string NotMacText(std::u16string_view mac) {
    return Formatted(Tr("MAC text \"%s\" is not six groups of two hexadecimal digits"),
                     {std::u16string(mac)});
}

std::u16string UnsoundIpText(const BindingTable& table, size_t i) {
    const std::optional<std::uint32_t> address = table.Address(i);
    if (!address) return {};
    const std::uint32_t first = *address >> 24;
    const auto about = [&](const char* pattern) {
        return Formatted(Tr(pattern), {table.IpText(i)});
    };
    if (first == 0) return about(N_("IP text \"%s\" is in 0.0.0.0/8, which is no host's address"));
    if (first == 127) return about(N_("IP text \"%s\" is a loopback address"));
    if (first >= 224)
        return about(N_("IP text \"%s\" is a multicast, reserved or broadcast address"));
    return {};
}

std::u16string PartialMacText(const BindingTable& table, size_t i) {
    // A text without a MAC number is NotMacText's to report, so the section name is not looked up
    // for it.
    const std::u16string* name = table.HasMacNumber(i) ? table.PartialSectionName(i) : nullptr;
    if (!name) return {};
    return Formatted(
        Tr("MAC text \"%s\" is made of section \"[%s]\", which is not twelve hexadecimal digits"),
        {table.MacText(i), *name});
}

std::u16string UnsoundMacText(const BindingTable& table, size_t i) {
    if (!table.HasMacNumber(i)) return {};
    // The first byte of the MAC stands in bits 40 to 47. For 01-00-5E-00-00-01 the shift leaves 1,
    // whose lowest bit is set; for 02-00-00-00-00-01 it leaves 2, whose lowest bit is clear.
    const std::uint64_t mac = table.MacNumberOf(i);
    const auto about = [&](const char* pattern) {
        return Formatted(Tr(pattern), {table.MacText(i)});
    };
    // The group bit is the lowest bit of the first byte.
    if ((mac >> 40) & 1) return about(N_("MAC text \"%s\" is a broadcast or multicast address"));
    if (mac == 0) return about(N_("MAC text \"%s\" is all zeros"));
    return {};
}

std::u16string AboutBinding(size_t number, std::u16string_view problem) {
    return Formatted(Tr("binding %d: %s"), {Decimal(number), problem});
}

std::u16string AboutBindings(const std::vector<std::uint32_t>& indices,
                             std::u16string_view problem) {
    // Adding a size_t widens the 32-bit index first.
    if (indices.size() == 1) return AboutBinding(indices.front() + size_t{1}, problem);
    std::u16string numbers;
    // Indices 1, 4, 6, 7, 8 give "2", "5", then a run from 6 to 8 that is written "7-9" and
    // skipped whole. A run of two, such as 3 and 4, is written as "4" here and "5" on the next
    // turn.
    for (size_t at = 0; at < indices.size();) {
        size_t last = at;  // the end of the run of consecutive numbers from `at`
        while (last + 1 < indices.size() && indices[last + 1] == indices[last] + 1) ++last;
        if (!numbers.empty()) numbers += Tr(", ");
        numbers += Decimal(indices[at] + size_t{1});
        if (last - at >= 2) {
            numbers += u"-" + Decimal(indices[last] + size_t{1});
            at = last + 1;
        } else {
            ++at;
        }
    }
    return Formatted(Tr("bindings %s: %s"), {numbers, problem});
}

std::u16string ConflictText(const BindingConflict& conflict, const BindingTable& table,
                            size_t shown) {
    // The key is the text the bindings share and the partner the text in which they differ; `byIp`
    // swaps the two columns.
    const auto keyText = [&](size_t i) {
        return conflict.byIp ? table.IpText(i) : table.MacText(i);
    };
    const auto partnerText = [&](size_t i) {
        return conflict.byIp ? table.MacText(i) : table.IpText(i);
    };
    const size_t count = conflict.partners.size();
    // TRANSLATORS: between the texts that one text is bound to.
    const std::u16string separator = Tr(", ");
    std::u16string partners;
    for (size_t t = 0; t < count; ++t) {
        if (t != 0) partners += separator;
        // With five partners and `shown` at 2, two are written and the text ends in "and 3 more".
        // A `shown` of at least `count` never gets here, so all are written.
        if (t == shown) {
            partners +=
                Formatted(TrPlural("and %d more", "and %d more", count - t), {Decimal(count - t)});
            break;
        }
        partners += Formatted(
            Tr("\"%s\" (binding %d)"),
            {partnerText(conflict.partners[t]), Decimal(conflict.partners[t] + size_t{1})});
    }
    // The headline counts all partners, including those that `shown` cuts off, and the plural form
    // follows that number.
    const std::u16string pattern =
        conflict.byIp ? TrPlural("IP text \"%s\" is bound to %d different MAC text: %s",
                                 "IP text \"%s\" is bound to %d different MAC texts: %s", count)
                      : TrPlural("MAC text \"%s\" is bound to %d different IP text: %s",
                                 "MAC text \"%s\" is bound to %d different IP texts: %s", count);
    // The key is spelled as the first member has it.
    return Formatted(pattern, {keyText(conflict.members.front()), Decimal(count), partners});
}

bool HoldsUndecodedBytes(std::u16string_view ip, std::u16string_view mac) {
    return ip.find(u'\uFFFD') != std::u16string_view::npos ||
           mac.find(u'\uFFFD') != std::u16string_view::npos;
}

bool HoldsUndecodedBytes(const BindingTable& table) {
    for (size_t i = 0; i < table.size(); ++i) {
        // A binding held as numbers is ASCII.
        if (!table.IsCompact(i) && HoldsUndecodedBytes(table.IpText(i), table.MacText(i))) {
            return true;
        }
    }
    return false;
}

// A `givenCodePage` of 0 means that --codepage was not given. Whoever named a code page, or whose
// system does not read files as UTF-8, gets no hint.
std::u16string CodePageHint(bool undecoded, unsigned givenCodePage) {
    if (!undecoded || givenCodePage != 0 || platform::AnsiCodePage() != 65001) return {};
    return Tr(
        "note: the workstation file is not valid UTF-8; for a file from a Chinese "
        "Windows try --codepage 936");
}

Lines FindProblems(const BindingTable& table, std::vector<BindingConflict>* conflicts) {
    Lines problems;
    for (size_t i = 0; i < table.size(); ++i) {
        // A binding held as numbers is batch-safe, and mostly sound.
        if (!table.IsCompact(i) || !IsSoundCompact(table, i)) AddTextProblems(table, i, problems);
    }
    const BindingNumbers all = AllBindings(table);
    // IP conflicts come before MAC conflicts, as the order of the report requires.
    for (const bool byIp : {true, false}) {
        for (BindingConflict& conflict : FindConflicts(table, all, byIp, MacCase::Exact)) {
            // The text is made first, because the next line moves the conflict's contents away.
            problems.push_back(ConflictText(conflict, table));
            if (conflicts) conflicts->push_back(std::move(conflict));
        }
    }
    return problems;
}

}  // namespace wksbind::cli
