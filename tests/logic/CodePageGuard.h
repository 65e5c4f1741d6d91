// Makes one code page stand for the ANSI code page for the length of a test.
#pragma once

#include "logic/Platform.h"

namespace wksbind::testing {

class CodePageGuard {
public:
    explicit CodePageGuard(unsigned codePage) { platform::OverrideAnsiCodePage(codePage); }
    ~CodePageGuard() { platform::OverrideAnsiCodePage(0); }
    CodePageGuard(const CodePageGuard&) = delete;
    CodePageGuard& operator=(const CodePageGuard&) = delete;
};

}  // namespace wksbind::testing
