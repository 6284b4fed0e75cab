# SPDX-License-Identifier: MIT
# Cross build for 64-bit POWER, little-endian ELFv2 (Debian ppc64el),
# with Debian's g++-powerpc64le-linux-gnu; the programs run under qemu-ppc64le.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/powerpc64le-linux-gnu.cmake
set(KOVRA_CROSS_TRIPLE powerpc64le-linux-gnu)
set(KOVRA_CROSS_PROCESSOR ppc64le)
set(KOVRA_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
