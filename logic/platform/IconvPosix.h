// iconv as the POSIX host's files use it: a conversion, closed when it goes,
// and iconv's name for a Windows code page.
#pragma once

#include <iconv.h>

#include <string>

namespace wksbind::platform {

struct IconvHandle {
    iconv_t cd;
    IconvHandle(const std::string& to, const std::string& from)
        : cd(iconv_open(to.c_str(), from.c_str())) {}
    ~IconvHandle() {
        if (valid()) iconv_close(cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// iconv's name for the character set of `codePage` (CodePagesPosix.cpp).
std::string CharsetOfCodePage(unsigned codePage);

}  // namespace wksbind::platform
