# SPDX-License-Identifier: MIT
# ABI guard: the library's ABI (exported functions and data objects, their
# types, the record layouts) as abidw sees it in a fresh build must equal the
# record committed in abi/, harmless-looking changes (a renamed member)
# included.  After an intended change, refresh the record with
# abi/refresh.sh and commit it with the change.
# Then the C++ face's programs, built against one build of the library (g++,
# Release) and run against another (clang++, Debug) and the other way round:
# the algorithms they inline and the library's own must agree.
set -euo pipefail
record=abi/libkovra-redblack.abi
fresh="$KOVRA_BUILD_ROOT/abi/fresh.abi"
KOVRA_WERROR=ON abi/refresh.sh "$fresh"
status=0
abidiff --harmless --no-default-suppression --no-show-locs "$record" "$fresh" || status=$?
if ((status != 0)); then
  echo "ABI differs from $record (abidiff status $status; fresh dump in $fresh)." >&2
  echo "If the change is intended, run abi/refresh.sh and commit $record with it." >&2
  exit 1
fi
echo "ABI unchanged against $record"
tests/adopt/two-builds.sh "$KOVRA_BUILD_ROOT/two-builds"
