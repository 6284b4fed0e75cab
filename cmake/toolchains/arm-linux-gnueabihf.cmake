# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARM, hard-float EABI (Debian armhf), with
# Debian's g++-arm-linux-gnueabihf; the programs run under qemu-arm.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(KOVRA_CROSS_TRIPLE arm-linux-gnueabihf)
set(KOVRA_CROSS_PROCESSOR armv7l)
set(KOVRA_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
