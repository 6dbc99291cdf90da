# Cross-builds the 64-bit ARM Linux programs with Debian's
# g++-aarch64-linux-gnu, linked against the arm64 cross libraries in
# /usr/aarch64-linux-gnu. Programs built here are run under qemu-user
# (qemu-aarch64, Debian's qemu-user), with that folder as the root of its
# libraries and dynamic loader: by ctest, by the tests' discovery of their
# cases, and by the tests that start the programs (tests/CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(AARCH64_TRIPLET aarch64-linux-gnu)
# C too, for GoogleTest's project.
find_program(AARCH64_CXX NAMES ${AARCH64_TRIPLET}-g++ ${AARCH64_TRIPLET}-g++-12 REQUIRED)
find_program(AARCH64_CC NAMES ${AARCH64_TRIPLET}-gcc ${AARCH64_TRIPLET}-gcc-12 REQUIRED)
set(CMAKE_CXX_COMPILER ${AARCH64_CXX})
set(CMAKE_C_COMPILER ${AARCH64_CC})

set(AARCH64_SYSROOT /usr/${AARCH64_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
# The libraries are looked up in the sysroot first: the dynamic loader
# (found in the sysroot through -L) would otherwise read the host's
# ld.so.cache, which lists the arm64 libraries of Debian's multiarch
# packages (libc6:arm64, installed to cross-build the Debian package), of
# another version than the loader's; such a pair hangs at a fork.
if(QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64} -L ${AARCH64_SYSROOT} -E
                                    LD_LIBRARY_PATH=${AARCH64_SYSROOT}/lib)
endif()
