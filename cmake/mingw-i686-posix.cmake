# 32-bit Windows build of the test suites. The posix thread model gives
# GoogleTest its std::mutex; the tests run under 32-bit Wine in the virtual
# machine of tools/win32-vm, since this machine's kernel cannot run them.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_TRIPLE i686-w64-mingw32)
set(MINGW_THREADS posix)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
