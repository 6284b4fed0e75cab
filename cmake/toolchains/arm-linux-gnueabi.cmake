# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARM, soft-float EABI (Debian armel), with
# Debian's g++-arm-linux-gnueabi; the programs run under qemu-arm.
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabi.cmake
set(KOVRA_CROSS_TRIPLE arm-linux-gnueabi)
set(KOVRA_CROSS_PROCESSOR armv5tel)
set(KOVRA_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
