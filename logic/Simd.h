// Whether the logic uses SSE2. Every x86-64 compiler offers it; the 32-bit
// program, which must also run on processors without it, takes the portable
// code instead, and so do the tests of that code (WKSBIND_PORTABLE).
#pragma once

#if defined(__SSE2__) && !defined(WKSBIND_PORTABLE)
#define WKSBIND_SSE2 1
#include <emmintrin.h>
#endif
