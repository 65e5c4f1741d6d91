// Writing an output text to disk.
#pragma once

#include <string>

#include "logic/WorkstationReader.h"

namespace wksbind {

// The bytes of `lines` on disk: each line followed by CR LF, encoded in the
// ANSI code page, behind the mark EF BB BF when that code page is UTF-8.
std::string EncodeTextFile(const Lines& lines);

// Writes `lines` to the file at `path`, replacing it in one step. Raises
// EFCreateError ("Cannot create file ...") or EWriteError ("Stream write
// error"); on failure an existing file keeps its bytes.
void SaveTextLines(const std::u16string& path, const Lines& lines);

}  // namespace wksbind
