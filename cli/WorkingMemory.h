// Memory for the run on a large file.
#pragma once

#include <string>

#include "logic/WorkstationReader.h"

namespace wksbind::cli {

// Prepares the heap for converting the file at `path`, before it is read.
// On Linux every block then comes from one heap that is grown once, by about
// four times the file's size, on transparent huge pages, and freed blocks are
// reused rather than returned: touching fresh 4 KiB pages costs far more than
// the conversion itself on a large file. Elsewhere, and when anything fails,
// it does nothing.
void ReserveWorkingMemory(const std::u16string& path);

// Takes `lines` that are no longer needed. After ReserveWorkingMemory has
// prepared the heap, they are kept until the process ends, which hands the
// whole heap back at once: freeing a large file's hundreds of thousands of
// lines one by one costs more than making them did. Otherwise they are freed
// now.
void KeepUntilExit(Lines&& lines);

}  // namespace wksbind::cli
