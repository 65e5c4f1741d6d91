#include "logic/Failure.h"

#include <new>
#include <utility>

#include "logic/Utf.h"

namespace wksbind {

namespace {

std::u16string TrimSystemErrorText(std::u16string text) {
    while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
    return text;
}

std::u16string FileFailureMessage(std::u16string_view what, const std::u16string& fullPath,
                                  const std::u16string& reason) {
    std::u16string message(what);
    message.append(u" \"").append(fullPath).append(u"\". ").append(TrimSystemErrorText(reason));
    return message;
}

}  // namespace

Failure::Failure(std::u16string message)
    : message_(std::move(message)), utf8_(Utf16ToUtf8(message_)) {}

EFOpenError::EFOpenError(const std::u16string& fullPath, const std::u16string& reason)
    : Failure(FileFailureMessage(u"Cannot open file", fullPath, reason)) {}

EFCreateError::EFCreateError(const std::u16string& fullPath, const std::u16string& reason)
    : Failure(FileFailureMessage(u"Cannot create file", fullPath, reason)) {}

EWriteError::EWriteError() : Failure(u"Stream write error") {}

std::u16string FailureText(std::u16string message) {
    if (!message.empty() && message.back() > u'.') message.push_back(u'.');
    return message;
}

std::u16string CurrentFailureMessage() noexcept {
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
