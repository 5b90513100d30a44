# Cross-builds tarvin.exe for 64-bit Windows on Linux with Debian's MinGW-w64
# (g++-mingw-w64-x86-64-posix: the compilers with POSIX threads, which the
# C++ standard library's threads need).
#
# Every program is linked statically, so tarvin.exe and the test programs
# need no DLL beyond the system's own. Programs built here are run through
# Wine (CMAKE_CROSSCOMPILING_EMULATOR), so ctest and gtest_discover_tests
# work as on Linux; Wine's prefix lives in the build folder, and its debug
# chatter is off.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARVIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARVIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARVIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TARVIN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TARVIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TARVIN_WINE wine)
if(TARVIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wine ${TARVIN_WINE})
endif()
