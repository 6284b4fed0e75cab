# SPDX-License-Identifier: MIT
# Reproducible builds.  Two builds of this tree give identical library
# bytes although they differ in everything a build may leak: the source and
# build directories, the host name (each build runs in a UTS namespace of its
# own, where one can be made: tests/support/hostname.sh), the time zone, the
# locale, the umask and the job count.  They share
# SOURCE_DATE_EPOCH and the settings a package build gives (debian/rules
# does the same): the version record's directory and host, and
# -ffile-prefix-map from the source's place to its canonical path, for the
# debug information.  A third, plain build shows that without those settings
# the record names the real directory and host.
set -euo pipefail
top=$PWD
root="$(realpath -m "$KOVRA_BUILD_ROOT")/reproducible"
canonical=/usr/src/kovra-redblack
export SOURCE_DATE_EPOCH=1767225600   # 2026-01-01 00:00:00 UTC
lib=build/src/ui/lib/libkovra-redblack/libkovra-redblack.so.1
rm -rf "$root"
mkdir -p "$root"

source tests/support/hostname.sh

copy_tree() { # destination
  mkdir -p "$1"
  if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$top" ls-files -z -co --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$1"
  else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$1"
  fi
}

# build SOURCE HOST [CMAKE SETTINGS...]: a copy of the tree at SOURCE, built
# in SOURCE/build under the host name HOST.  The environment is the caller's.
build() {
  local src=$1 host=$2
  shift 2
  copy_tree "$src"
  with_hostname "$host" \
    cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_EXAMPLES=OFF -DKOVRA_BUILD_BENCH=OFF -DKOVRA_WERROR=ON \
      "$@" >"$src.log"
  cmake --build "$src/build" --target kovra-redblack -j "$JOBS" >>"$src.log"
}

pinned() { # source directory: the settings a package build gives
  echo "-DCMAKE_C_FLAGS=-ffile-prefix-map=$1=$canonical"
  echo "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$1=$canonical"
  echo "-DKOVRA_VERSION_BUILD_DIR=$canonical/build/src/ui/lib/libkovra-redblack"
  echo "-DKOVRA_VERSION_HOST=localhost"
}

first="$root/a"
second="$root/second-build-in-a-longer-path"
mapfile -t settings < <(pinned "$first")
(umask 022 && JOBS=$KOVRA_JOBS build "$first" kovra-host-one "${settings[@]}")
mapfile -t settings < <(pinned "$second")
(umask 077 && export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 JOBS=1 &&
   build "$second" another-kovra-host.example.org "${settings[@]}")
if ! cmp "$first/$lib" "$second/$lib"; then
  echo "two builds of the same tree in different places differ" >&2
  exit 1
fi

# The record carries the epoch's instant and the pinned place, not the time,
# directory or host of either build.
marked=$(grep -a -o '@(#)[ -~]*' "$first/$lib")
want_release='@(#)LIBKOVRA-REDBLACK release 20260101.000000_builder.r[0-9]* built by builder on 2026-01-01 00:00:00 UTC'
want_location="@(#)localhost:$canonical/build/src/ui/lib/libkovra-redblack"
if ! grep -q -x -e "$want_release" <<<"$marked" || ! grep -q -x -F -e "$want_location" <<<"$marked"; then
  printf 'record does not carry SOURCE_DATE_EPOCH and the pinned place; found:\n%s\n' "$marked" >&2
  exit 1
fi
if grep -a -q -F -e "$first" "$first/$lib"; then
  echo "the library still names its build directory $first" >&2
  exit 1
fi

# Without the settings a build names where and on which host it ran.
plain="$root/plain"
JOBS=$KOVRA_JOBS build "$plain" kovra-plain-host
plain_host=$(hostname_under kovra-plain-host)
where=$(grep -a -o "@(#)${plain_host%%.*}[ -~]*" "$plain/$lib" || true)
if [[ $where != "@(#)${plain_host%%.*}"*":$plain/build/src/ui/lib/libkovra-redblack" ]]; then
  printf 'a plain build does not record its real host and directory; found:\n%s\n' \
    "$(grep -a -o '@(#)[ -~]*' "$plain/$lib")" >&2
  exit 1
fi
echo "identical: $(sha256sum "$first/$lib" | cut -d' ' -f1)"
rm -rf "$root"
