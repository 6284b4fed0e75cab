# SPDX-License-Identifier: MIT
# Debian packages: builds them from a copy of the tree (dpkg-buildpackage
# writes next to the source directory, so both stay in the build root and
# the tree stays clean), without root and without tests or examples; lints
# them; shows that a changed export list fails the build and that the test
# profile's build runs the suite and passes; unpacks them and
# proves the unpacked tree alone: the C and C++ consumers build and run
# against it, its manual pages render, its gdb printer prints.
set -euo pipefail
top=$PWD
tree_state() { git status --porcelain 2>/dev/null || true; }
before=$(tree_state)
dir="$(realpath -m "$KOVRA_BUILD_ROOT")/debian"
src="$dir/kovra-redblack"
rm -rf "$dir"
mkdir -p "$src"

copy_tree() { # destination
  if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$top" ls-files -z -co --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$1"
  else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$1"
  fi
}
copy_tree "$src"

build() { # source directory, log, dpkg-buildpackage options...
  local src=$1 log=$2
  shift 2
  (cd "$src" && KOVRA_WERROR=ON DEB_BUILD_OPTIONS="parallel=$KOVRA_JOBS" \
     dpkg-buildpackage -us -uc -b "$@") >"$log" 2>&1
}
if ! build "$src" "$dir/build.log"; then
  tail -60 "$dir/build.log"
  echo "package build failed" >&2
  exit 1
fi
if grep -q 'dpkg-gensymbols: warning' "$dir/build.log"; then
  grep -A20 'dpkg-gensymbols: warning' "$dir/build.log"
  echo "dpkg-gensymbols reports a difference" >&2
  exit 1
fi
version=$(cd "$src" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
changes="$dir/kovra-redblack_${version}_${arch}.changes"
runtime="$dir/libkovra-redblack1_${version}_${arch}.deb"
dev="$dir/libkovra-redblack-dev_${version}_${arch}.deb"
for f in "$changes" "$runtime" "$dev"; do
  [[ -f $f ]] || { echo "missing $f" >&2; exit 1; }
done

# The runtime package needs only the C library; -dev needs exactly this
# runtime.
depends=$(dpkg-deb -f "$runtime" Depends)
[[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || { echo "runtime depends on: $depends" >&2; exit 1; }
depends=$(dpkg-deb -f "$dev" Depends)
[[ $depends == "libkovra-redblack1 (= $version)" ]] || { echo "-dev depends on: $depends" >&2; exit 1; }

echo "--- lintian"
lintian --fail-on error,warning --display-info --pedantic --info "$changes"

# A symbols file that misses an export fails the package build.
broken="$dir/broken/kovra-redblack"
mkdir -p "$broken"
copy_tree "$broken"
sed -i '/^ sw_version@Base /d' "$broken/debian/libkovra-redblack1.symbols"
if build "$broken" "$dir/broken.log"; then
  echo "a symbols file without sw_version did not fail the package build" >&2
  exit 1
fi
grep -q 'dpkg-gensymbols: error' "$dir/broken.log" ||
  { tail -30 "$dir/broken.log"; echo "the broken build failed for another reason" >&2; exit 1; }
rm -rf "$dir/broken"

# The build profiles that add the tests and the examples: the whole suite
# runs inside the package build and passes.
profiled="$dir/profiled/kovra-redblack"
mkdir -p "$profiled"
copy_tree "$profiled"
if ! build "$profiled" "$dir/profiled.log" -Ppkg.kovra-redblack.tests,pkg.kovra-redblack.examples ||
   ! grep -q '^100% tests passed, 0 tests failed out of [1-9]' "$dir/profiled.log"; then
  tail -60 "$dir/profiled.log"
  echo "the package build with the tests and examples profiles failed" >&2
  exit 1
fi
grep '^100% tests passed' "$dir/profiled.log"
rm -rf "$dir/profiled"

# Unpacked, the two packages are a complete prefix /usr of their own.
root="$dir/root"
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$dev" "$root"
echo "--- files"
for deb in "$runtime" "$dev"; do
  echo "$(basename "$deb"):"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print "  " substr($0, index($0, "./"))}'
done

tests/adopt/build-consumers.sh "prefix=$root/usr" "libdir=lib/$multiarch" incdir=include \
  "work=$dir/consumers" cc=gcc cxx=g++ generator=Ninja werror=ON

# mandoc reads no compressed file named on its command line.
mkdir -p "$dir/man3"
for page in "$root/usr/share/man/man3/"*.3.gz; do
  gunzip -c "$page" >"$dir/man3/$(basename "$page" .gz)"
done
(cd "$dir" && mandoc -T lint -W warning man3/*.3)
tests/adopt/check-man.sh "$root/usr/share/man"

# The gdb printer from the package, over a program built against it.
program="$dir/gdb_trees"
g++ -std=c++17 -g -O0 -Wall -Wextra -Werror -I"$root/usr/include" tests/gdb/gdb_trees.cpp \
  -o "$program" -L"$root/usr/lib/$multiarch" -lkovra-redblack
tests/gdb/run-gdb-test.sh unpacked gdb "$program" tests/gdb/expected.txt "$dir/gdb" \
  "$root" "lib/$multiarch"

# Nothing of the package build lands in the tree.
if [[ $(tree_state) != "$before" ]]; then
  diff <(echo "$before") <(tree_state) || true
  echo "the package build changed the source tree" >&2
  exit 1
fi
echo "packages: $(basename "$runtime") $(basename "$dev")"
