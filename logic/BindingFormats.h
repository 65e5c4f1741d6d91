// The two output texts made from a binding list ("IP MAC" lines).
#pragma once

#include <string_view>

#include "logic/WorkstationReader.h"

namespace wksbind {

// True when every character of `line` is an ASCII letter, a digit, ".", "-",
// ":" or a blank: the only characters written into a batch file, so that no
// binding line can smuggle a command into it.
bool IsBatchSafe(std::u16string_view line);

// A batch that enters every batch-safe binding line as a static ARP entry:
// "@echo off", "arp.exe -d", one "arp.exe -s <line>" per batch-safe line, and
// "exit". An empty list gives only the first two lines.
Lines BuildArpScript(const Lines& bindings);

// The router's MAC-binding list: each binding line with every "-" turned into ":".
Lines BuildRouterList(const Lines& bindings);

}  // namespace wksbind
