/*
 * Builds each failure's text once, at construction, and turns the exception being handled back
 * into text. The file errors pass a pattern and arguments to the protected constructor, which
 * delegates to the whole-message one and then keeps both parts.
 */
#include "logic/Failure.h"

#include <new>
#include <utility>

#include "logic/Utf.h"

namespace wksbind {

namespace {

// "Denied.\r\n" becomes "Denied"; text of nothing but such characters becomes empty.
std::u16string TrimSystemErrorText(std::u16string text) {
    while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
    return text;
}

// `pattern` with each "%s" replaced by the next argument.
std::u16string Substituted(const char* pattern, const std::vector<std::u16string>& arguments) {
    std::u16string message;
    size_t next = 0;
    for (const char* at = pattern; *at != '\0'; ++at) {
        // Inserted arguments are not scanned again, so a path containing "%s" stays intact.
        if (at[0] == '%' && at[1] == 's' && next < arguments.size()) {
            message += arguments[next++];
            ++at;
        } else {
            message += static_cast<char16_t>(*at);
        }
    }
    return message;
}

}  // namespace

// utf8_ is converted from message_, so message_ must stay declared first.
Failure::Failure(std::u16string message)
    : message_(std::move(message)), utf8_(Utf16ToUtf8(message_)) {}

Failure::Failure(const char* pattern, std::vector<std::u16string> arguments)
    : Failure(Substituted(pattern, arguments)) {
    // Only the pointer is kept: the pattern must outlive the failure, as a literal does.
    pattern_ = pattern;
    arguments_ = std::move(arguments);
}

EFOpenError::EFOpenError(const std::u16string& fullPath, const std::u16string& reason)
    : Failure("Cannot open file \"%s\". %s", {fullPath, TrimSystemErrorText(reason)}) {}

EFCreateError::EFCreateError(const std::u16string& fullPath, const std::u16string& reason)
    : Failure("Cannot create file \"%s\". %s", {fullPath, TrimSystemErrorText(reason)}) {}

EWriteError::EWriteError() : Failure("Stream write error", {}) {}

std::u16string FailureText(std::u16string message) {
    if (!message.empty() && message.back() > u'.') message.push_back(u'.');
    return message;
}

std::u16string CurrentFailureMessage() noexcept {
    // Copying or converting a message may itself throw, which would end the program in this
    // noexcept function.
    try {
        try {
            throw;
        } catch (const Failure& failure) {
            return failure.Message();
        } catch (const std::bad_alloc&) {
            return u"Out of memory";
        } catch (const std::exception& e) {
            return Utf8ToUtf16(e.what());
        } catch (...) {
            return u"Unknown failure";
        }
    } catch (...) {
        return {};  // no room even for the message
    }
}

}  // namespace wksbind
