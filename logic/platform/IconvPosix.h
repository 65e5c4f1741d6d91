// iconv as the POSIX host's files use it: a conversion, closed when it goes,
// and iconv's name for a Windows code page. The static build (OpenWrt) opens
// none: it converts the same on every system it runs on.
#pragma once

#include <iconv.h>

#include <string>

namespace wksbind::platform {

// The static build opens no iconv conversion: its UTF-8 is the program's own
// code, its 936 and 1252 are tables (CompiledCodePages.h), and a static
// iconv would load modules (dlopen) of the glibc it was linked with, which
// OpenWrt lacks and another system may have in another version.
#ifdef WKSBIND_SELF_CONTAINED
constexpr bool kOpensIconv = false;
#else
constexpr bool kOpensIconv = true;
#endif

struct IconvHandle {
    iconv_t cd;
    IconvHandle(const std::string& to, const std::string& from)
        : cd(kOpensIconv ? iconv_open(to.c_str(), from.c_str()) : reinterpret_cast<iconv_t>(-1)) {}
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
