// Failures of the binding-list logic. Each one carries the message that the
// user is to see, as UTF-16 text.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace wksbind {

class Failure : public std::exception {
  public:
    explicit Failure(std::u16string message);
    const std::u16string& Message() const noexcept { return message_; }
    // The message as UTF-8, for logs and the command line.
    const char* what() const noexcept override { return utf8_.c_str(); }
    // What the message is made of, for a program that shows it in another
    // language: its English pattern, each "%s" standing for the next of the
    // arguments, or nullptr when the message was given whole.
    const char* Pattern() const noexcept { return pattern_; }
    const std::vector<std::u16string>& Arguments() const noexcept { return arguments_; }

  protected:
    // The message made of `pattern` (ASCII) and `arguments`.
    Failure(const char* pattern, std::vector<std::u16string> arguments);

  private:
    std::u16string message_;
    std::string utf8_;
    const char* pattern_ = nullptr;
    std::vector<std::u16string> arguments_;
};

// A file could not be opened for reading: "Cannot open file "<path>". <reason>".
// `reason` is the system's error text; blanks, control characters and full
// stops at its end are dropped.
class EFOpenError : public Failure {
  public:
    EFOpenError(const std::u16string& fullPath, const std::u16string& reason);
};

// A file could not be created or replaced: "Cannot create file "<path>". <reason>".
class EFCreateError : public Failure {
  public:
    EFCreateError(const std::u16string& fullPath, const std::u16string& reason);
};

// Writing a file failed: "Stream write error".
class EWriteError : public Failure {
  public:
    EWriteError();
};

// The text that shows a failure to the user: its message, with "." appended
// when the code of its last character lies above that of "." (U+002E).
std::u16string FailureText(std::u16string message);

// The message of the exception being handled, for use inside a catch block:
// a Failure's own message, "Out of memory", another exception's what(), or
// "Unknown failure".
std::u16string CurrentFailureMessage() noexcept;

}  // namespace wksbind
