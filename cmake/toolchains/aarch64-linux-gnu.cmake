# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM with Debian's g++-aarch64-linux-gnu; the programs
# run under qemu-aarch64.  Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(KOVRA_CROSS_TRIPLE aarch64-linux-gnu)
set(KOVRA_CROSS_PROCESSOR aarch64)
set(KOVRA_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
