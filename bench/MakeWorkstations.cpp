// wksbind-make-workstations COUNT [ascii|gbk|utf8] [sequential|realistic] [SEED] > wks.ini
// Writes a workstation file of COUNT workstations to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "WorkstationFiles.h"

// Turns the command line into arguments for MakeWorkstationFile and writes the bytes it returns,
// ending with 2 for a wrong number of arguments, 1 for a short write and 0 otherwise.
int main(int argc, char** argv) {
    using wksbind::bench::Addresses;
    using wksbind::bench::Encoding;
    if (argc < 2 || argc > 5) {
        std::fputs(
            "usage: wksbind-make-workstations COUNT [ascii|gbk|utf8] [sequential|realistic] "
            "[SEED]\n",
            stderr);
        return 2;
    }
    const char* name = argc >= 3 ? argv[2] : "ascii";
    // Names are compared exactly, and one that is not known, such as GBK in capitals, gives ASCII.
    const Encoding encoding = std::strcmp(name, "gbk") == 0    ? Encoding::Gbk
                              : std::strcmp(name, "utf8") == 0 ? Encoding::Utf8
                                                               : Encoding::Ascii;
    const Addresses addresses = argc >= 4 && std::strcmp(argv[3], "realistic") == 0
                                    ? Addresses::Realistic
                                    : Addresses::Sequential;
    // Without a fourth argument the seed is 1, and text that does not begin with a number gives 0.
    const unsigned long long seed = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1;
    const std::string bytes = wksbind::bench::MakeWorkstationFile(
        static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)), encoding, addresses, seed);
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
