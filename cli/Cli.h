// wksbind-cli as a function: arguments in, bytes to standard output, text to
// standard error, exit status out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wksbind::cli {

enum ExitStatus { kDone = 0, kFailed = 1, kUsageError = 2, kProblemsFound = 3 };

// Where the program's output goes.
class Console {
  public:
    virtual ~Console() = default;
    // Standard output, byte for byte. Raises EWriteError when it fails.
    virtual void WriteOutput(std::string_view bytes) = 0;
    // One or more lines of text on standard error.
    virtual void WriteError(std::u16string_view text) = 0;
    // Text for a person on standard output (--help), as WriteError writes it.
    // Raises EWriteError when it fails.
    virtual void WriteOutputText(std::u16string_view text) = 0;
};

// Runs the program on the arguments behind its name and returns its exit status.
int RunCli(const std::vector<std::u16string>& args, Console& console);

}  // namespace wksbind::cli
