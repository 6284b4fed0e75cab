# SPDX-License-Identifier: MIT
# The suite on every other release architecture of Debian 12, cross-built
# with Debian's cross compilers: i386 (ILP32, run natively through its
# loader), arm64, armhf and armel (32-bit ARM EABI, hard- and soft-float),
# ppc64el (POWER, little-endian), s390x (big-endian), mips64el (MIPS n64) and
# mipsel (MIPS o32), all but i386 run under qemu-user, each against a
# GoogleTest cross-built from /usr/src/googletest and kept in the build
# root; and musl (musl-gcc), where the library is built and the programs
# written in C run (there is no C++ runtime for musl).  Only valgrind is
# left out of the cross builds: it runs host programs only.
# KOVRA_CROSS_TARGETS="aarch64-linux-gnu musl" picks some of the targets; each
# target's time (GoogleTest, build, tests) is printed at the end, and every
# target runs even when one fails.
set -euo pipefail
mkdir -p "$KOVRA_BUILD_ROOT/cross"
root=$(cd "$KOVRA_BUILD_ROOT/cross" && pwd)   # absolute: CMake takes the prefix path as given
targets=${KOVRA_CROSS_TARGETS:-"i686-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf arm-linux-gnueabi
  powerpc64le-linux-gnu s390x-linux-gnu mips64el-linux-gnuabi64 mipsel-linux-gnu musl"}

# GoogleTest for one target, built once and reused while the googletest
# package and the toolchain file stay as they are.
cross_gtest() { # triple; prints the install prefix
  local triple=$1 dir="$root/gtest-$1" stamp
  stamp="$(dpkg-query -W -f='${Version}' googletest) $(sha256sum "cmake/toolchains/$triple.cmake" \
    cmake/toolchains/debian-cross.cmake | sha256sum | cut -c1-16)"
  if [[ $(cat "$dir/stamp" 2>/dev/null) != "$stamp" ]]; then
    echo "--- $triple: building GoogleTest from /usr/src/googletest" >&2
    rm -rf "$dir"
    cmake -S /usr/src/googletest -B "$dir/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$triple.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$dir/prefix" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
      >"$dir.log" 2>&1 || { cat "$dir.log" >&2; return 1; }
    { cmake --build "$dir/build" -j "$KOVRA_JOBS" && cmake --install "$dir/build"; } \
      >>"$dir.log" 2>&1 || { tail -n 40 "$dir.log" >&2; return 1; }
    rm -rf "$dir/build"
    echo "$stamp" >"$dir/stamp"
  fi
  echo "$dir/prefix"
}

summary=()
failed=()
for target in $targets; do
  start=$SECONDS
  toolchain="$PWD/cmake/toolchains/$target.cmake"
  [[ -f $toolchain ]] || { echo "no toolchain file $toolchain" >&2; exit 1; }
  dir="$root/$target"
  extra=()
  if [[ $target != musl ]]; then
    extra=(-DCMAKE_PREFIX_PATH="$(cross_gtest "$target")")
  fi
  echo "--- $target"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVRA_WERROR=ON -DKOVRA_BUILD_TESTS=ON "${extra[@]}" \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log" >&2; exit 1; }
  # A target that fails does not hide the others: each is built and tested,
  # and the stage fails at the end, naming them.
  if ! cmake --build "$dir" -j "$KOVRA_JOBS"; then
    summary+=("$target: BUILD FAILED ($((SECONDS - start)) s)")
    failed+=("$target")
    continue
  fi
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$KOVRA_JOBS" \
    | tee "$dir.ctest.log" || failed+=("$target")
  summary+=("$target: $(grep -E 'tests passed' "$dir.ctest.log") ($((SECONDS - start)) s)")
done
printf '%s\n' "${summary[@]}"
if ((${#failed[@]})); then
  echo "failed on: ${failed[*]}" >&2
  exit 1
fi
