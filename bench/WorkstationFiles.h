// Large workstation files for the benchmarks: every workstation a section
// named after its MAC address with eight keys, IpAddr= among them.
#pragma once

#include <cstdint>
#include <string>

namespace wksbind::bench {

enum class Encoding {
    Ascii,  // every name in plain ASCII: the same bytes in every ANSI code page
    Gbk,    // Chinese room names in code page 936, no mark
    Utf8,   // Chinese room names in UTF-8 behind the mark EF BB BF
};

// How the workstations' MAC and IP addresses are chosen.
enum class Addresses {
    // MACs 001A2B000001, 001A2B000002, ... and IPs 10.0.0.1, 10.0.0.2, ...:
    // both already in order.
    Sequential,
    // As a café's file holds them: random MACs under a few dozen vendor
    // prefixes (now and then in small letters), IPs in the order handed out
    // with gaps, some runs of sections moved out of place, and a few
    // repeated workstations, IPs given twice and MACs given twice. The same
    // seed gives the same file.
    Realistic,
};

// The bytes of a workstation file of `count` workstations, CR LF line ends.
std::string MakeWorkstationFile(unsigned count, Encoding encoding,
                                Addresses addresses = Addresses::Sequential,
                                std::uint64_t seed = 1);

}  // namespace wksbind::bench
