/*
 * Fills arguments into translated patterns and puts failures into the user's language.
 * TranslatedFailureMessage sorts the current exception by type and hands a Failure to Translated,
 * which looks up its pattern and lets Formatted insert the arguments. ShownFailure ends such a
 * message with a full stop where one is needed.
 */
#include "cli/Translation.h"

#include <cstring>
#include <new>

#include "logic/Failure.h"

namespace wksbind::cli {
namespace {

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

std::u16string Formatted(std::u16string_view pattern,
                         std::initializer_list<std::u16string_view> arguments) {
    return Formatted(pattern, std::vector<std::u16string>(arguments.begin(), arguments.end()));
}

std::u16string Formatted(std::u16string_view pattern, const std::vector<std::u16string>& given) {
    std::u16string text;
    size_t next = 0;  // the argument of the next "%s" or "%d"
    size_t at = 0;
    while (at < pattern.size()) {
        if (pattern[at] != u'%') {
            text += pattern[at++];
            continue;
        }
        if (pattern.substr(at, 2) == u"%%") {
            text += u'%';
            at += 2;
            continue;
        }
        size_t end = at + 1, number = 0;
        while (end < pattern.size() && IsDigit(pattern[end])) {
            number = number * 10 + static_cast<size_t>(pattern[end++] - u'0');
        }
        const bool positional = number != 0 && end < pattern.size() && pattern[end] == u'$';
        if (positional) {
            ++end;
        } else {
            // Without a number and "$", the letter must follow the percent sign directly: in "%5d"
            // this points back at "5", so the text stays as written.
            end = at + 1;
        }
        const bool directive =
            end < pattern.size() && (pattern[end] == u's' || pattern[end] == u'd');
        const size_t which = positional ? number - 1 : next;
        if (!directive || which >= given.size()) {
            text += pattern[at++];  // not one of ours: kept as it stands
            continue;
        }
        // The argument is not scanned again, so a percent sign in a file name stays text.
        text += given[which];
        // A numbered directive leaves the count alone: "%2$s %s" gives the second argument, then
        // the first.
        if (!positional) ++next;
        at = end + 1;
    }
    return text;
}

namespace {

// The failures of logic/ that carry their pattern, marked for the catalog:
// the window shows them in English, this program in the user's language.
[[maybe_unused]] constexpr const char* kFailurePatterns[] = {
    N_("Cannot open file \"%s\". %s"),
    N_("Cannot create file \"%s\". %s"),
    N_("Stream write error"),
};

bool IsStandardInputNotOpened(const Failure& failure) {
    return std::strcmp(failure.Pattern(), kFailurePatterns[0]) == 0 &&
           failure.Arguments().front() == u"-";
}

}  // namespace

std::u16string Translated(const Failure& failure) {
    // Has to come before IsStandardInputNotOpened, whose strcmp needs a pattern.
    if (failure.Pattern() == nullptr) return failure.Message();
    if (IsStandardInputNotOpened(failure)) {
        return Formatted(Tr("Cannot open standard input. %s"), {failure.Arguments().back()});
    }
    return Formatted(Tr(failure.Pattern()), failure.Arguments());
}

std::u16string TranslatedFailureMessage() {
    try {
        // Rethrows the exception being handled to sort it by type; with none, this ends the
        // program. The bad_alloc handler stands before that of std::exception, its base, which
        // would catch it.
        throw;
    } catch (const Failure& failure) {
        return Translated(failure);
    } catch (const std::bad_alloc&) {
        return Tr("Out of memory");
    } catch (const std::exception&) {
        return CurrentFailureMessage();
    } catch (...) {
        return Tr("Unknown failure");
    }
}

std::u16string WithFullStop(const std::u16string& message, std::u16string_view fullStop) {
    // The length test comes first, as the subtraction would wrap for a message shorter than the
    // stop.
    const bool endsInIt =
        message.size() >= fullStop.size() &&
        message.compare(message.size() - fullStop.size(), fullStop.size(), fullStop) == 0;
    // An equal length means that FailureText adds nothing to this message.
    if (endsInIt || FailureText(message).size() == message.size()) return message;
    return message + std::u16string(fullStop);
}

std::u16string ShownFailure(const std::u16string& message) {
    // TRANSLATORS: the full stop added to a failure message that ends without one.
    return WithFullStop(message, Tr("."));
}

}  // namespace wksbind::cli
