# SPDX-License-Identifier: MIT
# Cross build for 64-bit MIPS, little-endian, n64 ABI (Debian
# mips64el), with Debian's g++-mips64el-linux-gnuabi64; the programs run under qemu-mips64el.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mips64el-linux-gnuabi64.cmake
set(KOVRA_CROSS_TRIPLE mips64el-linux-gnuabi64)
set(KOVRA_CROSS_PROCESSOR mips64)
set(KOVRA_CROSS_QEMU qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
