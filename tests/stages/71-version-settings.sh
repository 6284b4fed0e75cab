# SPDX-License-Identifier: MIT
# The version record under hostile settings: values longer than their
# fields, quotes, backslashes, comment and brace characters, a line break, a
# tab, a DEL byte (0x7f) and non-ASCII bytes.  The configure must warn about
# each cut and each replaced byte, the generated unit must still compile as
# written, and the record must stay closed, zero-filled and consistent
# (version_test without the check of this build's default values).  The
# library is built with LTO and section garbage collection, which must keep
# the two unreferenced objects.  Last, a build from the source tarball,
# outside git, names the revision the tarball carries.
set -euo pipefail
dir="$KOVRA_BUILD_ROOT/version-settings"
log="$KOVRA_BUILD_ROOT/version-settings.log"
user='a"b\c */ d;e$f{g}xyz'                          # 20 characters
user_cut='a"b\c */ d;e$f{'                           # the first 15
label=$(printf 'h%.0s' {1..40})                      # a 40-character first label
deep="/tmp/$(printf 'deep-directory-%.0s' {1..20})"  # 305 characters
notice=$(printf 'Notice %.0s' {1..80})               # 560 characters

rm -rf "$dir"
mkdir -p "$KOVRA_BUILD_ROOT"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVRA_BUILD_EXAMPLES=OFF -DKOVRA_BUILD_BENCH=OFF -DKOVRA_WERROR=ON -DKOVRA_BUILD_TESTS=ON \
  -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
  -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections" \
  -DCMAKE_SHARED_LINKER_FLAGS="-Wl,--gc-sections" \
  -DKOVRA_VERSION_BUILD_USER="$user" \
  -DKOVRA_VERSION_HOST=$'x\n'"$label"$'.ex"am\\ple.org' \
  -DKOVRA_VERSION_BUILD_DIR="$deep" \
  -DKOVRA_VERSION_BUILD_KIND=$'Tab\there, caf\xc3\xa9' \
  -DKOVRA_VERSION_COMPONENT='x"}; int injected; /*' \
  -DKOVRA_VERSION_NOTICE="$notice" \
  -DKOVRA_VERSION_RIGHTS=$'All rights\x7freserved.' \
  -DKOVRA_VERSION_REVISION=12345 >"$log" 2>&1 || { cat "$log"; exit 1; }

expect_warning() {
  # CMake wraps warning text; compare with line breaks and indents folded.
  if ! tr -s ' \n' ' ' <"$log" | grep -F -e "$1" >/dev/null; then
    echo "configure did not warn: $1" >&2
    cat "$log" >&2
    exit 1
  fi
}
expect_warning 'field build_user (16 bytes) has room for 15 characters;'
expect_warning 'field build_host (32 bytes) has room for 31 characters;'
expect_warning 'field build_dir (256 bytes) has room for 255 characters;'
expect_warning 'field banner (512 bytes) has room for 368 characters of its notice line;'
expect_warning 'build_kind holds a character that is not printable ASCII'
expect_warning 'the host name holds a character that is not printable ASCII'
expect_warning "the banner's rights line holds a character that is not printable ASCII"

cmake --build "$dir" -j "$KOVRA_JOBS" --target kovra-redblack version_test
lib="$dir/src/ui/lib/libkovra-redblack/libkovra-redblack.so.1"
"$dir/tests/version/version_test" --gtest_filter='-*DefaultSettings' --gtest_brief=1

# The cut values, as the "@(#)" scan shows them.
marked=$(grep -a -o '@(#)[ -~]*' "$lib")
component='X"}; INT INJECTED; /*'
host="x?$(printf 'h%.0s' {1..29})"'.ex"am\ple.org'   # "?" for the line break
found=0
while IFS= read -r line; do
  [[ $line == "@(#)$component release "20[0-9]*"_$user_cut.r12345 built by $user_cut on "*" UTC" ]] &&
    found=$((found | 1))
  [[ $line == "@(#)$host:${deep:0:255}" ]] && found=$((found | 2))
done <<<"$marked"
if ((found != 3)); then
  printf 'unexpected marked strings:\n%s\n' "$marked" >&2
  exit 1
fi

# A build from the source tarball has no git: its revision comes from the
# tarball's REVISION file, which the dist target writes from the checkout.
# Unpacked below the checkout, the tree must not count the checkout's
# commits as its own either way.
if top=$(git rev-parse --show-toplevel 2>/dev/null) && [[ $top -ef . ]]; then
  count=$(git rev-list --count HEAD)
  cmake --build "$dir" --target dist >/dev/null
  unpacked="$KOVRA_BUILD_ROOT/version-tarball"
  rm -rf "$unpacked"
  mkdir -p "$unpacked"
  tar -xzf "$dir"/kovra-redblack-*.tar.gz -C "$unpacked"
  src=("$unpacked"/kovra-redblack-*)
  [[ $(cat "${src[0]}/REVISION") == "$count" ]] ||
    { echo "the tarball's REVISION is not $count" >&2; exit 1; }
  tarball_log="$unpacked/configure.log"
  configure_tarball() {
    rm -rf "$unpacked/build"
    cmake -S "${src[0]}" -B "$unpacked/build" -G Ninja -DKOVRA_BUILD_TESTS=OFF \
      -DKOVRA_BUILD_EXAMPLES=OFF >"$tarball_log" 2>&1 || { cat "$tarball_log"; exit 1; }
  }
  configure_tarball
  grep -q "^-- Version record: @(#)LIBKOVRA-REDBLACK release [0-9.]*_builder\.r$count built by " "$tarball_log" ||
    { cat "$tarball_log"; echo "a build from the tarball does not name revision $count" >&2; exit 1; }
  rm "${src[0]}/REVISION"
  configure_tarball
  grep -q '^-- Version record: @(#)LIBKOVRA-REDBLACK release [0-9.]*_builder\.r0 built by ' "$tarball_log" ||
    { cat "$tarball_log"; echo "a tree with neither git nor REVISION does not name revision 0" >&2; exit 1; }
  rm -rf "$unpacked"
fi
