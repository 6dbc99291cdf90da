# Cross-builds the 64-bit Windows programs with MinGW-w64 (Debian's
# g++-mingw-w64-x86-64-posix or -win32), linked statically so that they need
# no DLLs beyond the system's. Programs built here are run under Wine
# (wine64): by ctest, and by the tests' discovery of their cases.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
# C too, for GoogleTest's project.
find_program(MINGW_CXX NAMES ${MINGW_TRIPLET}-g++-posix ${MINGW_TRIPLET}-g++-win32 ${MINGW_TRIPLET}-g++
             REQUIRED)
find_program(MINGW_CC NAMES ${MINGW_TRIPLET}-gcc-posix ${MINGW_TRIPLET}-gcc-win32 ${MINGW_TRIPLET}-gcc
             REQUIRED)
set(CMAKE_CXX_COMPILER ${MINGW_CXX})
set(CMAKE_C_COMPILER ${MINGW_CC})
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC keeps the Win64 stack 16-byte aligned only, yet spills 32- and 64-byte
# vector registers with aligned moves, which fault on a misaligned slot. The
# assembler writes every aligned vector move as its unaligned form, which is
# as fast on aligned data (binutils 2.38 and later).
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs what is built here, with a prefix of its own inside the build
# folder. Debian's wine64 package keeps its binary off the PATH.
find_program(WINE64 NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine /usr/lib64/wine
             NO_CMAKE_FIND_ROOT_PATH)
# Settings of Wine's that a caller's environment may hold (a 32-bit prefix,
# other DLLs, a display to open) are cleared for the runs.
set(WINE_CLEARED_ENV -u WINEARCH -u WINEDLLPATH -u WINEDLLOVERRIDES -u WINELOADER -u DISPLAY
                     -u WAYLAND_DISPLAY)
if(WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR env ${WINE_CLEARED_ENV} WINEPREFIX=${CMAKE_BINARY_DIR}/wine
                                    WINEDEBUG=-all ${WINE64})
endif()
