// The two output texts made from a binding list ("IP MAC" lines).
#pragma once

#include <string>
#include <string_view>

#include "logic/Lines.h"

namespace wksbind {

// True when every character of `line` is an ASCII letter, a digit, ".", "-",
// ":" or a blank: the only characters written into a batch file, so that no
// binding line can smuggle a command into it.
bool IsBatchSafe(std::u16string_view line);

// A batch that enters every batch-safe binding line as a static ARP entry:
// "@echo off", "arp.exe -d", one "arp.exe -s <line>" per batch-safe line, and
// "exit". An empty list gives only the first two lines.
Lines BuildArpScript(const Lines& bindings);

// The lines of that batch, for a batch made as the bindings arrive: the head
// lines, kArpScriptAdd followed by each batch-safe binding line, and the end
// line when the list held any binding line.
inline constexpr std::u16string_view kArpScriptHead[] = {u"@echo off", u"arp.exe -d"};
inline constexpr std::u16string_view kArpScriptAdd = u"arp.exe -s ";
inline constexpr std::u16string_view kArpScriptEnd = u"exit";

// The batch line that enters one binding, kArpScriptAdd + ip + " " + mac, in
// `line` as ASCII bytes, one for each character, when its IP and MAC texts
// are batch-safe; false, and `line` in no particular state, when not.
bool ArpScriptLineBytes(std::u16string_view ip, std::u16string_view mac, std::string& line);

// Turns a binding line into its line of the router list, in place.
void MakeRouterListLine(std::u16string& line);

// The router's MAC-binding list: each binding line with every "-" turned into ":".
Lines BuildRouterList(const Lines& bindings);

}  // namespace wksbind
