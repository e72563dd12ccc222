# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright 2026 the presslog and tracklog authors
# A cross build for another Debian architecture, as script/cross makes one:
#   -DCMAKE_TOOLCHAIN_FILE=cmake/CrossToolchain.cmake
#   -DMOUSELOG_CROSS_TRIPLET=aarch64-linux-gnu   the cross compiler's prefix
#   -DMOUSELOG_CROSS_SYSROOT=/path               the target's libgpm and
#                                                libvterm (and GoogleTest),
#                                                unpacked there
# The C and C++ libraries are the cross compiler's own, in /usr/TRIPLET;
# the programs run under qemu-user.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MOUSELOG_CROSS_TRIPLET MOUSELOG_CROSS_SYSROOT)
if(NOT MOUSELOG_CROSS_TRIPLET OR NOT MOUSELOG_CROSS_SYSROOT)
  message(FATAL_ERROR "a cross build needs -DMOUSELOG_CROSS_TRIPLET and -DMOUSELOG_CROSS_SYSROOT")
endif()

set(CMAKE_SYSTEM_NAME Linux)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${MOUSELOG_CROSS_TRIPLET}")
set(CMAKE_C_COMPILER ${MOUSELOG_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${MOUSELOG_CROSS_TRIPLET}-g++)
# CTest runs the test programs under it, and the tests that emulation
# cannot pass know from it to skip. The programs they start reach qemu
# through the kernel's binfmt_misc, as script/cross registers it.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR}-static)

# Libraries and headers of the target only; programs (strace, valgrind,
# lintian) of the machine that builds.
set(CMAKE_FIND_ROOT_PATH "${MOUSELOG_CROSS_SYSROOT}" /usr/${MOUSELOG_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
