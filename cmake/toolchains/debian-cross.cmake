# SPDX-License-Identifier: MIT
# Shared part of the Debian cross toolchains: the cross compilers
# (g++-<triple>), their libraries under /usr/<triple>, and qemu-user
# (package qemu-user) to run the target's programs, tests included:
# add_test and gtest_discover_tests start them through
# CMAKE_CROSSCOMPILING_EMULATOR.  The including file sets KOVRA_CROSS_TRIPLE,
# KOVRA_CROSS_PROCESSOR and KOVRA_CROSS_QEMU (or KOVRA_CROSS_EMULATOR).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KOVRA_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${KOVRA_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${KOVRA_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${KOVRA_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages built for the target outside /usr/<triple> (a cross-built
# GoogleTest, an installed kovra-redblack) are found through
# CMAKE_PREFIX_PATH; the target's root is searched first.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# An absolute path: the tests also start it from shells with another PATH.
# The including file may name another runner in KOVRA_CROSS_EMULATOR.
if(KOVRA_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOVRA_CROSS_EMULATOR})
else()
  find_program(KOVRA_CROSS_QEMU_PATH ${KOVRA_CROSS_QEMU} NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KOVRA_CROSS_QEMU_PATH)
    message(FATAL_ERROR "${KOVRA_CROSS_QEMU} not found (Debian package qemu-user)")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOVRA_CROSS_QEMU_PATH} -L /usr/${KOVRA_CROSS_TRIPLE})
endif()
