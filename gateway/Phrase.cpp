/*
 * Turns a pattern and its arguments into a thrown GatewayFailure, with the arguments decoded to
 * UTF-16 for the base class.
 */
#include "gateway/Phrase.h"

#include <cstring>

#include "logic/Platform.h"

namespace wksbind::gateway {
namespace {

std::vector<std::u16string> Decoded(const std::vector<std::string>& arguments) {
    std::vector<std::u16string> decoded;
    for (const std::string& argument : arguments) {
        decoded.push_back(platform::DecodeSystemText(argument));
    }
    return decoded;
}

}  // namespace

GatewayFailure::GatewayFailure(const Phrase& phrase)
    : Failure(phrase.pattern, Decoded(phrase.arguments)) {}

void RaiseSystemError(const char* pattern, std::vector<std::string> arguments, int error) {
    // Goes in after the caller's arguments, to match the last "%s"; the text is copied here
    // because a later strerror may overwrite it.
    arguments.emplace_back(std::strerror(error));
    throw GatewayFailure({pattern, std::move(arguments)});
}

void RaiseSystemError(const char* pattern, int error) {
    RaiseSystemError(pattern, {}, error);
}

}  // namespace wksbind::gateway
