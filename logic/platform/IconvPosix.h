// iconv as the POSIX host's files use it: a conversion, closed when it goes,
// and iconv's name for a Windows code page. The static build (OpenWrt) loads
// no iconv module: it converts only between UTF-8 and UTF-16, which the C
// library carries within, the same on every system it runs on.
#pragma once

#include <iconv.h>

#include <string>

namespace wksbind::platform {

struct IconvHandle {
    iconv_t cd;
    IconvHandle(const std::string& to, const std::string& from)
        : cd(Carried(to) && Carried(from) ? iconv_open(to.c_str(), from.c_str())
                                          : reinterpret_cast<iconv_t>(-1)) {}
    ~IconvHandle() {
        if (valid()) iconv_close(cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }

  private:
    // True when this build may convert from or to `charset`.
    static bool Carried(const std::string& charset) {
#ifdef WKSBIND_SELF_CONTAINED
        std::string name;
        for (char c : charset) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != '-' && c != '_') name += c;
        }
        return name == "UTF8" || name == "UTF16LE";
#else
        (void)charset;
        return true;
#endif
    }
};

// iconv's name for the character set of `codePage` (CodePagesPosix.cpp).
std::string CharsetOfCodePage(unsigned codePage);

}  // namespace wksbind::platform
