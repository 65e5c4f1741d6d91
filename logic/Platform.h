// The seam between the logic and the host system: the ANSI code page, its
// conversions, and the few file operations the logic needs. Implemented once
// for Windows (PlatformWindows.cpp) and once for POSIX hosts (PlatformPosix.cpp).
#pragma once

#include <string>
#include <string_view>

namespace wksbind::platform {

// The code page that stands for the system's ANSI code page. Queried from the
// system at first use and kept for the rest of the run, unless overridden.
unsigned AnsiCodePage();

// Makes `codePage` stand for the ANSI code page from now on (the command-line
// tool's --codepage, and tests). 0 goes back to the system's code page.
void OverrideAnsiCodePage(unsigned codePage);

// Decodes bytes in the ANSI code page. Never fails: an unmapped sequence
// becomes a replacement character.
std::u16string DecodeAnsi(std::string_view bytes);

// Encodes text in the ANSI code page. Never fails: a character the code page
// lacks becomes its best-fit or default character.
std::string EncodeAnsi(std::u16string_view text);

// Reads a whole existing file, sharing it with readers only. Raises
// EFOpenError when it cannot be opened. A read that stops early delivers the
// bytes read so far.
std::string ReadFileBytes(const std::u16string& path);

// Replaces the file at `path` by `bytes` in one step: the bytes go to a new
// file beside it, which then takes its place. On any failure the target is
// left as it was and no temporary file remains. Raises EFCreateError when the
// target cannot be created or replaced, EWriteError when a write fails.
void ReplaceFileContent(const std::u16string& path, std::string_view bytes);

}  // namespace wksbind::platform
