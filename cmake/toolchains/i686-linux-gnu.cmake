# SPDX-License-Identifier: MIT
# Cross build for i386 (32-bit x86, ILP32) with Debian's g++-i686-linux-gnu
# (gcc-multilib conflicts with every cross gcc on Debian 12).
# Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-linux-gnu.cmake
#
# The programs run natively, through the target's dynamic loader, on an
# x86-64 kernel that runs 32-bit programs (Debian's does): Debian 12's
# qemu-i386 (7.2) hangs in the child of every fork() of a dynamically linked
# program, and so in every death test.
set(KOVRA_CROSS_TRIPLE i686-linux-gnu)
set(KOVRA_CROSS_PROCESSOR i686)
set(KOVRA_CROSS_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/i686-linux-gnu-run.sh)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
