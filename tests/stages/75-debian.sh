# SPDX-License-Identifier: MIT
# Debian packages: builds them from a copy of the tree (dpkg-buildpackage
# writes next to the source directory, so both stay in the build root and
# the tree stays clean), without root and without tests or examples; lints
# them; builds them a second time in another directory, under another host
# name, user, umask, locale and time zone, and finds the same bytes; shows
# that a changed export list fails the build and that the test profile's
# build runs the suite and passes; unpacks them and proves the unpacked
# tree alone: it names one release everywhere, its library's record says
# release build, the C and C++ consumers build and run against it, the
# README's examples are there, its manual pages render, its gdb printer
# prints.
set -euo pipefail
top=$PWD
tree_state() { git status --porcelain 2>/dev/null || true; }
before=$(tree_state)
dir="$(realpath -m "$KOVRA_BUILD_ROOT")/debian"
src="$dir/kovra-redblack"
rm -rf "$dir"
mkdir -p "$src"

# The copy has no git, as a source tarball has none: it carries the
# revision in REVISION, as the dist target's tarball does.
revision=''
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  revision=$(git -C "$top" rev-list --count HEAD)
fi
copy_tree() { # destination
  if [[ -n $revision ]]; then
    git -C "$top" ls-files -z -co --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$1"
    echo "$revision" >"$1/REVISION"
  else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$1"
  fi
}
copy_tree "$src"

build() { # source directory, log, dpkg-buildpackage options...
  local src=$1 log=$2
  shift 2
  (cd "$src" && KOVRA_WERROR=ON DEB_BUILD_OPTIONS="parallel=${JOBS:-$KOVRA_JOBS}" \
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
dbgsym="$dir/libkovra-redblack1-dbgsym_${version}_${arch}.deb"
debs=("$runtime" "$dev" "$dbgsym")
for f in "$changes" "${debs[@]}"; do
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

# Reproducible: the same source built elsewhere gives the same packages, byte
# for byte.  Another directory, deeper; another host name (a UTS namespace,
# where one can be made: tests/support/hostname.sh);
# another user (when this one is root); another umask, locale, time zone
# and job count; and another time of day.
source tests/support/hostname.sh
# As root the second build runs as nobody, who must reach its directory:
# not one under the build root, which may lie in root's home (mode 700).
if ((EUID == 0)); then
  again_top=$(mktemp -d /var/tmp/kovra-again.XXXXXX)
  chmod 755 "$again_top"
  trap 'rm -rf "$again_top"' EXIT
else
  again_top="$dir/again"
fi
again="$again_top/in/another/place/kovra-redblack"
mkdir -p "$again"
(umask 077 && copy_tree "$again")
as_other=()
if ((EUID == 0)); then
  chown -R nobody:nogroup "$again_top"
  as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$again_top" TMPDIR="$again_top")
fi
if ! (umask 077 && export TZ=Pacific/Kiritimati LC_ALL=C LANG=C JOBS=1 &&
      with_hostname kovra-second-build.example.org \
        "${as_other[@]}" bash -c "$(declare -f build); build \"\$@\"" - "$again" "$again_top/build.log"); then
  tail -60 "$again_top/build.log"
  echo "the second package build failed" >&2
  exit 1
fi
for deb in "${debs[@]}"; do
  other="${again%/*}/$(basename "$deb")"
  if ! cmp "$deb" "$other"; then
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$other") || true
    mkdir -p "$dir/differ/1" "$dir/differ/2"
    dpkg-deb -x "$deb" "$dir/differ/1"
    dpkg-deb -x "$other" "$dir/differ/2"
    diff -r "$dir/differ/1" "$dir/differ/2" || true
    echo "two builds of one source give different $(basename "$deb")" >&2
    exit 1
  fi
done
echo "reproducible: $(for deb in "${debs[@]}"; do printf '%s ' "$(sha256sum "$deb" | cut -c1-16)"; done)"
rm -rf "$again_top"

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

# Unpacked, the two packages are a complete prefix /usr of their own; the
# third holds the library's detached debug information, under the build ID
# that the library names.
root="$dir/root"
dpkg-deb -x "$runtime" "$root"
dpkg-deb -x "$dev" "$root"
echo "--- files"
for deb in "${debs[@]}"; do
  echo "$(basename "$deb"):"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print "  " substr($0, index($0, "./"))}'
done
so="$root/usr/lib/$multiarch/libkovra-redblack.so.1"
build_id=$(readelf -n "$so" | sed -n 's/^ *Build ID: *//p')
[[ -n $build_id ]] || { echo "the library has no build ID" >&2; exit 1; }
dpkg-deb -c "$dbgsym" | grep -F "./usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" >/dev/null ||
  { echo "the -dbgsym package holds no debug file for build ID $build_id" >&2; exit 1; }

# One release everywhere: the package's version is the header's, the
# pkg-config file's and the CMake package's.
header="$root/usr/include/kovra_redblack_version.h"
macros=$(for part in MAJOR MINOR PATCH; do
           sed -n "s/^#define KOVRA_REDBLACK_VERSION_$part \([0-9]*\)$/\1/p" "$header"; done | paste -sd.)
pc_dir="$root/usr/lib/$multiarch/pkgconfig"
pc_version=$(PKG_CONFIG_PATH="$pc_dir" pkg-config --modversion kovra-redblack)
cmake_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
                  "$root/usr/lib/$multiarch/cmake/kovra-redblack/kovra-redblack-config-version.cmake")
if [[ $macros != "$version" || $pc_version != "$version" || $cmake_version != "$version" ]]; then
  echo "package $version, header $macros, pkg-config $pc_version, CMake package $cmake_version" >&2
  exit 1
fi
# Installed at /usr, the flags are the canonical system directories, which
# pkgconf leaves out.
read -r flags < <(PKG_CONFIG_PATH="$pc_dir" pkg-config --cflags --libs kovra-redblack)
[[ $flags == "-lkovra-redblack" ]] || { echo "pkg-config gives: $flags" >&2; exit 1; }

# The packaged library's record: a release build, at the source's canonical
# path on a fixed host, with the tree's revision.
marked=$(grep -a -o '@(#)[ -~]*' "$so")
want="@(#)localhost:/usr/src/kovra-redblack-$version/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)/src/ui/lib/libkovra-redblack"
grep -q -x -F -e "$want" <<<"$marked" || { printf 'record: want %s, found\n%s\n' "$want" "$marked" >&2; exit 1; }
[[ -z $revision ]] || grep -q "_builder\.r$revision built by " <<<"$marked" ||
  { printf 'record does not name revision %s:\n%s\n' "$revision" "$marked" >&2; exit 1; }
grep -a -q -x -F 'Release Image' <(tr '\0' '\n' <"$so") ||
  { echo "the packaged record does not say Release Image" >&2; exit 1; }

# The README shipped in -dev points at examples that are there.
doc="$root/usr/share/doc/libkovra-redblack-dev"
readme=$(if [[ -f $doc/README.md.gz ]]; then gunzip -c "$doc/README.md.gz"; else cat "$doc/README.md"; fi)
mapfile -t linked < <(grep -o '](examples/[^)]*)' <<<"$readme" | sed 's/^](//; s/)$//' | sort -u)
((${#linked[@]} > 0)) || { echo "the README links no example" >&2; exit 1; }
for file in "${linked[@]}"; do
  [[ -f $doc/$file ]] || { echo "the README links $file, which -dev does not ship in $doc" >&2; exit 1; }
done

# Unpacked elsewhere, the consumers find it through pkg-config's sysroot
# (the .pc file names /usr) and through the relocatable CMake package.
PKG_CONFIG_SYSROOT_DIR="$root" tests/adopt/build-consumers.sh "prefix=$root/usr" \
  "libdir=lib/$multiarch" incdir=include "work=$dir/consumers" cc=gcc cxx=g++ generator=Ninja werror=ON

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
echo "packages: $(basename "$runtime") $(basename "$dev") $(basename "$dbgsym")"
