// The seam between the logic and the host system, one header per concern in
// platform/: the ANSI code page and its conversions (CodePages.h), the
// system's own text on POSIX hosts (SystemText.h), reading a file
// (Reading.h), saving one (FileReplacement.h) and memory for large arrays
// (LargeMemory.h). Each host implements them in the platform/ files named
// after it (...Posix.cpp, ...Windows.cpp); what both hosts decide alike is
// written once, in the files without a host's name.
#pragma once

#include "logic/platform/CodePages.h"
#include "logic/platform/FileReplacement.h"
#include "logic/platform/LargeMemory.h"
#include "logic/platform/Reading.h"
#include "logic/platform/SystemText.h"
