# GoogleTest from Debian's sources, so the same suite builds natively and for
# Windows.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
if(NOT TARGET gtest)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
include(GoogleTest)

# wksbind_add_gtest(NAME source... [LOGIC library] [PREFIX text]): a test
# executable linked with the logic library (wksbind_logic unless LOGIC names
# another). Natively every case is its own ctest test, its name behind PREFIX;
# under Wine the whole executable is one test, since each Wine start costs a
# fraction of a second.
function(wksbind_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LOGIC;PREFIX" "")
  if(NOT arg_LOGIC)
    set(arg_LOGIC wksbind_logic)
  endif()
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LOGIC} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    WKSBIND_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} TEST_PREFIX "${arg_PREFIX}" DISCOVERY_TIMEOUT 30)
  endif()
endfunction()

# A slow runner (the 32-bit suites run in an emulated machine) multiplies the
# time limit of every test; called at the end of each tests/ folder.
set(WKSBIND_TIMEOUT_FACTOR 1 CACHE STRING "Factor for every test's time limit")
function(wksbind_scale_timeouts)
  if(WKSBIND_TIMEOUT_FACTOR EQUAL 1)
    return()
  endif()
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} TIMEOUT limit)
    if(NOT limit)
      set(limit 1500)  # ctest's default
    endif()
    math(EXPR limit "${limit} * ${WKSBIND_TIMEOUT_FACTOR}")
    set_tests_properties(${test} PROPERTIES TIMEOUT ${limit})
  endforeach()
endfunction()

# The tests that run again in the 32-bit guest (the win32-tests preset runs
# only these): what only the 32-bit build can show. The shipped programs end
# to end, and the in-process suites whose outcome hangs on the pointer size,
# the calling conventions or the 32-bit address space. Everything else the
# 64-bit build already proves under Wine on the host, ten to twenty times
# faster than under emulation.
# Each writes its cases' results to gtest-results/<test>.xml of the build
# folder: tests of one executable run at once there, and would otherwise
# write one file.
function(wksbind_run_in_guest)
  foreach(test IN LISTS ARGN)
    set_tests_properties(${test} PROPERTIES LABELS guest ENVIRONMENT_MODIFICATION
      "GTEST_OUTPUT=set:xml:Z:${CMAKE_BINARY_DIR}/gtest-results/${test}.xml")
  endforeach()
endfunction()
