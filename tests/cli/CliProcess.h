// Runs the built wksbind-cli in a process of its own, as a script would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../logic/TestFiles.h"

namespace wksbind::testing {

struct CliOutcome {
    int status = -1;
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte (UTF-8)
};

// Runs the program with `args` behind its name; its standard output and
// standard error go to files in `scratch`, or standard output to `outPath`
// when one is given (then `out` stays empty). `input`, when given, reaches
// its standard input through a pipe (at most 64 KiB, which a pipe holds).
CliOutcome RunCliProcess(const std::vector<std::u16string>& args, const ScratchFolder& scratch,
                         const std::u16string& outPath = {},
                         const std::optional<std::string>& input = std::nullopt);

#ifndef _WIN32
// Runs the program in `folder` with `args` given as bytes and exactly the
// environment `environment` ("NAME=value" each, nothing else), standard
// output to `outPath` when one is given (then `out` stays empty).
CliOutcome RunCliProcessWith(const std::vector<std::string>& environment,
                             const std::vector<std::string>& args, const std::string& folder,
                             const std::string& outPath = {});

// UTF-8 text in the character set `charset` (iconv's name), for comparing
// with what the program writes under a locale of that set.
std::string InCharset(const std::string& utf8, const char* charset);

// Runs the program with its address space limited to `addressSpace` bytes
// (RLIMIT_AS), standard input read from the file `inputPath` when one is
// given, and standard output thrown away.
CliOutcome RunCliProcessWithin(size_t addressSpace, const std::vector<std::u16string>& args,
                               const ScratchFolder& scratch, const std::u16string& inputPath = {});
#endif

// A path of the build host as the program under test sees it: on Windows
// (under Wine) the host's files lie under drive Z:.
std::u16string HostPath(const std::string& path);

}  // namespace wksbind::testing
