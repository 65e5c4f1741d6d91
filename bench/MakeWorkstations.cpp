// wksbind-make-workstations COUNT [ascii|gbk|utf8] > wks.ini
// Writes a workstation file of COUNT workstations to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "WorkstationFiles.h"

int main(int argc, char** argv) {
    using wksbind::bench::Encoding;
    if (argc < 2 || argc > 3) {
        std::fputs("usage: wksbind-make-workstations COUNT [ascii|gbk|utf8]\n", stderr);
        return 2;
    }
    const char* name = argc == 3 ? argv[2] : "ascii";
    const Encoding encoding = std::strcmp(name, "gbk") == 0    ? Encoding::Gbk
                              : std::strcmp(name, "utf8") == 0 ? Encoding::Utf8
                                                               : Encoding::Ascii;
    const std::string bytes = wksbind::bench::MakeWorkstationFile(
        static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)), encoding);
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}
