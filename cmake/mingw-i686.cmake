# 32-bit Windows build: the program that ships. The win32 thread model keeps
# winpthreads (and its Vista-only imports) out of the executable.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
set(MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
