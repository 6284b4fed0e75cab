#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs an i386 program of the cross build natively through the target's
# dynamic loader, which finds the target's libraries in /usr/i686-linux-gnu
# (after any LD_LIBRARY_PATH, which --library-path replaces).
# usage: i686-linux-gnu-run.sh PROGRAM [ARGUMENT...]
sysroot=/usr/i686-linux-gnu
exec "$sysroot/lib/ld-linux.so.2" --library-path "${LD_LIBRARY_PATH:+$LD_LIBRARY_PATH:}$sysroot/lib" "$@"
