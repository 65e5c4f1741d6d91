// Runs the built wksbind-cli in a process of its own, as a script would.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../logic/TestFiles.h"

namespace wksbind::testing {

struct CliOutcome {
    int status = -1;
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte (see MessageBytes)
};

// Runs the program with `args` behind its name; its standard output and
// standard error go to files in `scratch`, or standard output to `outPath`
// when one is given (then `out` stays empty). `input`, when given, reaches
// its standard input through a pipe (at most 64 KiB, which a pipe holds).
CliOutcome RunCliProcess(const std::vector<std::u16string>& args, const ScratchFolder& scratch,
                         const std::u16string& outPath = {},
                         const std::optional<std::string>& input = std::nullopt);

#ifdef _WIN32
// Runs the program as RunCliProcess does, but without a console of its own
// (RunCliProcess gives it one, made without a window).
CliOutcome RunCliProcessWithoutConsole(const std::vector<std::u16string>& args,
                                       const ScratchFolder& scratch);
#endif

// The code page of the program's messages to a file: on Windows its
// console's, which starts in the OEM code page, or the ANSI code page when it
// runs without one; on Linux the locale's character set, UTF-8 (65001) for
// the tests.
unsigned MessageCodePage(bool withConsole = true);

// A message as the program writes it to a file: in MessageCodePage, a
// character the code page lacks as its best-fit or default character; on
// Windows each line ended by CR LF.
std::string MessageBytes(std::u16string_view text, bool withConsole = true);

#ifndef _WIN32
// Runs the program in `folder` with `args` given as bytes and exactly the
// environment `environment` ("NAME=value" each, nothing else), standard
// output to `outPath` when one is given (then `out` stays empty), standard
// input read from `inputPath` (a file or a folder) when one is given.
CliOutcome RunCliProcessWith(const std::vector<std::string>& environment,
                             const std::vector<std::string>& args, const std::string& folder,
                             const std::string& outPath = {}, const std::string& inputPath = {});

// UTF-8 text in the character set `charset` (iconv's name), for comparing
// with what the program writes under a locale of that set.
std::string InCharset(const std::string& utf8, const char* charset);

// The command that starts the program: its path, behind the emulator where
// the tests run under one (aarch64 under qemu-aarch64-static), which a
// started program needs as well.
std::vector<std::string> CliCommand();

// Runs the program with its address space limited to `addressSpace` bytes
// (RLIMIT_AS; 0: no limit), standard input read from the file `inputPath` when one is
// given, and standard output thrown away.
CliOutcome RunCliProcessWithin(size_t addressSpace, const std::vector<std::u16string>& args,
                               const ScratchFolder& scratch, const std::u16string& inputPath = {});
#endif

// A path of the build host as the program under test sees it: on Windows
// (under Wine) the host's files lie under drive Z:.
std::u16string HostPath(const std::string& path);

}  // namespace wksbind::testing
