// A line for the user, in English: a pattern and its arguments, so that the
// program that shows it can put it in the user's language first.
#pragma once

#include <string>
#include <vector>

#include "logic/Failure.h"

namespace wksbind::gateway {

// Marks an English pattern for the translators' catalog.
constexpr const char* N_(const char* english) {
    return english;
}

struct Phrase {
    const char* pattern;                 // each "%s" stands for the next argument
    std::vector<std::string> arguments;  // in the system's character set
};

// A failure of the gateway's own: its English message, and the pattern and
// arguments it is made of (Failure::Pattern), for the user's language.
class GatewayFailure : public Failure {
  public:
    explicit GatewayFailure(const Phrase& phrase);
};

// Raises GatewayFailure of `pattern` (marked with N_), whose last "%s" is
// the system's text for errno `error` and the others `arguments`.
[[noreturn]] void RaiseSystemError(const char* pattern, std::vector<std::string> arguments,
                                   int error);
[[noreturn]] void RaiseSystemError(const char* pattern, int error);

}  // namespace wksbind::gateway
