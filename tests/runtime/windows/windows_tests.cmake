# The tests of the Windows build, cross-built with MinGW-w64 and run under
# Wine (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR), included from
# tests/CMakeLists.txt. They are the platform-independent tests (the runtime
# and bulletin tests on the fakes) and the Windows adapters' own tests. The
# tests that need libvterm or pseudo-terminals read the screen of a Linux
# terminal and stay in the Linux build: a test file that includes the
# terminal emulator or the pty runner is left out here.

# GoogleTest from its sources (Debian's googletest package in
# /usr/src/googletest), since no prebuilt library fits the cross compiler.
set(TARVIN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, for the Windows build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${TARVIN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Not our code: its warnings are not ours to fix.
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
include(GoogleTest)

# Wine makes its prefix (its C: drive and registry) on the first run; made
# here once, before any test runs, so that parallel tests don't race to make
# it.
if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT EXISTS ${CMAKE_BINARY_DIR}/wine/system.reg)
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                  OUTPUT_QUIET ERROR_QUIET TIMEOUT 120)
  # wineboot hands the rest of the set-up to the server; wait for it.
  execute_process(COMMAND env WINEPREFIX=${CMAKE_BINARY_DIR}/wine wineserver -w TIMEOUT 120)
endif()

# The *_test.cpp files of a pattern, without those that read a Linux
# terminal's screen back.
function(tarvin_windows_sources out pattern)
  file(GLOB candidates CONFIGURE_DEPENDS ${pattern})
  set(kept)
  foreach(source IN LISTS candidates)
    file(STRINGS ${source} linux_only REGEX "#include (\"support/(pty_run|vterm_screen)\\.h\"|<vterm\\.h>)")
    if(NOT linux_only)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

function(tarvin_windows_test_binary name pattern)
  tarvin_windows_sources(sources ${pattern})
  if(NOT sources)
    message(WARNING "no tests match ${pattern}")
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main)
  # Under Wine the long sweeps of the number form take minutes, not seconds.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_PREFIX "${name}." PROPERTIES TIMEOUT 900)
endfunction()

file(GLOB fake_sources CONFIGURE_DEPENDS fakes/*.cpp)
add_library(test_fakes STATIC ${fake_sources})
target_include_directories(test_fakes PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(test_fakes PUBLIC runtime GTest::gtest)

tarvin_windows_test_binary(runtime_tests runtime/*_test.cpp runtime test_fakes)
tarvin_windows_test_binary(bulletin_tests bulletin/*_test.cpp bulletin test_fakes)
# Hand-written display files, and the project's version that --version prints.
target_compile_definitions(bulletin_tests PRIVATE TARVIN_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
                                                  TARVIN_VERSION="${PROJECT_VERSION}")
tarvin_windows_test_binary(windows_tests runtime/windows/*_test.cpp runtime_windows test_fakes)

# The console tests: tarvin.exe in a real (Wine) console, read back cell by
# cell. Wine gives a console only to a program in a terminal, so the test
# program runs in a pseudo-terminal of its own (script), as one CTest test.
file(GLOB console_sources CONFIGURE_DEPENDS runtime/windows/console/*_test.cpp)
add_executable(console_tests ${console_sources})
target_link_libraries(console_tests PRIVATE runtime_windows bulletin test_fakes GTest::gtest_main)
# A run that crashes while it has the console, beside the test program.
add_executable(crashing_run runtime/windows/console/crashing_run.cpp)
target_link_libraries(crashing_run PRIVATE runtime_windows)
add_dependencies(console_tests tarvin crashing_run)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME windows_console_tests
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/runtime/windows/console/run_in_console.sh
                   $<TARGET_FILE:console_tests> ${CMAKE_BINARY_DIR}/wine)
  set_tests_properties(windows_console_tests PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
endif()
