# Cross-building for 64-bit Windows with mingw-w64 (Debian's
# g++-mingw-w64-x86-64-posix: the posix thread model, which std::thread and
# std::mutex need). Everything is linked statically, so the programs run on a
# bare Windows (or under wine) without the compiler's DLLs.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FLOPDEX_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${FLOPDEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FLOPDEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${FLOPDEX_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${FLOPDEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine on Linux (ctest and GoogleTest discovery).
find_program(FLOPDEX_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(FLOPDEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${FLOPDEX_WINE})
endif()
