# SPDX-License-Identifier: MIT
# Cross build for IBM Z, big-endian with Debian's g++-s390x-linux-gnu; the programs
# run under qemu-s390x.  Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/s390x-linux-gnu.cmake
set(KOVRA_CROSS_TRIPLE s390x-linux-gnu)
set(KOVRA_CROSS_PROCESSOR s390x)
set(KOVRA_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
