# SPDX-License-Identifier: MIT
# Reproducible builds: two builds of this tree with the same settings, the
# same SOURCE_DATE_EPOCH and the same build directory give identical library
# bytes.  The second build starts from an empty directory and runs with
# another job count, time zone and locale, so only the path is shared.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/reproducible"
first="$KOVRA_BUILD_ROOT/reproducible-first.so"
lib="$dir/src/ui/lib/libkovra-redblack/libkovra-redblack.so.1"
export SOURCE_DATE_EPOCH=1767225600   # 2026-01-01 00:00:00 UTC

build() {
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOVRA_BUILD_TESTS=OFF -DKOVRA_BUILD_EXAMPLES=OFF -DKOVRA_BUILD_BENCH=OFF -DKOVRA_WERROR=ON >/dev/null
  cmake --build "$dir" --target kovra-redblack "$@" >/dev/null
}

build -j "$KOVRA_JOBS"
cp "$lib" "$first"
TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 build -j 1
if ! cmp "$first" "$lib"; then
  echo "two builds of the same tree differ" >&2
  exit 1
fi

# The record carries the epoch's instant, not the time of either build.
marked=$(grep -a -o '@(#)[ -~]*' "$lib")
want='@(#)LIBKOVRA-REDBLACK release 20260101.000000_builder.r[0-9]* built by builder on 2026-01-01 00:00:00 UTC'
if ! grep -q -x -e "$want" <<<"$marked"; then
  printf 'record does not carry SOURCE_DATE_EPOCH; found:\n%s\n' "$marked" >&2
  exit 1
fi
rm -f "$first"
echo "identical: $(sha256sum "$lib" | cut -d' ' -f1)"
