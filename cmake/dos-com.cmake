# Builds the MS-DOS programs as .COM files with the host's g++: real-mode
# code (-m16: 32-bit instructions with size prefixes, for a 386 or later),
# freestanding, no C or C++ library but the headers, linked by the linker
# script of dos_runtime/ into one 64 KiB segment at 0x0100. The ELF that the
# link gives is written out as a flat image (objcopy -O binary), the .COM.
# The 32-bit headers of the C++ library come from lib32stdc++-12-dev and
# libc6-dev-i386.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
find_program(DOS_CXX NAMES g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${DOS_CXX})
find_program(DOS_OBJCOPY NAMES objcopy REQUIRED)
# Nothing can be linked without the run-time, so CMake's checks of the
# compiler build a library instead of a program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(FILTER_DOS ON CACHE BOOL "Build the MS-DOS .COM programs" FORCE)
set(CMAKE_CXX_FLAGS_INIT
    "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics \
-fno-use-cxa-atexit -fno-pie -fno-pic -fno-stack-protector -fno-asynchronous-unwind-tables \
-fcf-protection=none -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments")
