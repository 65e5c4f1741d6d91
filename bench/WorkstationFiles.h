// Large workstation files for the benchmarks: every workstation a section
// named after its MAC address with eight keys, IpAddr= among them.
#pragma once

#include <string>

namespace wksbind::bench {

enum class Encoding {
    Ascii,  // every name in plain ASCII: the same bytes in every ANSI code page
    Gbk,    // Chinese room names in code page 936, no mark
    Utf8,   // Chinese room names in UTF-8 behind the mark EF BB BF
};

// The bytes of a workstation file of `count` workstations, CR LF line ends.
std::string MakeWorkstationFile(unsigned count, Encoding encoding);

}  // namespace wksbind::bench
