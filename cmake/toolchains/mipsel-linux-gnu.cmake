# SPDX-License-Identifier: MIT
# Cross build for 32-bit MIPS, little-endian, o32 ABI (Debian mipsel),
# with Debian's g++-mipsel-linux-gnu; the programs run under qemu-mipsel.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mipsel-linux-gnu.cmake
set(KOVRA_CROSS_TRIPLE mipsel-linux-gnu)
set(KOVRA_CROSS_PROCESSOR mipsel)
set(KOVRA_CROSS_QEMU qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
