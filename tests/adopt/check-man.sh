#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed manual pages under MANDIR (plain or compressed): every page
# renders with man -l without a complaint, each function's page has the five
# parts of its contract, the mirror functions' pages and those of the C++
# face's members after the first of their page are links, and man finds a
# page by the function's or the member's name once MANDIR is on MANPATH.
# Without man on the machine only the links are checked.
#
# usage: check-man.sh MANDIR
set -euo pipefail
mandir=$1

fail() { echo "check-man: $*" >&2; exit 1; }

shopt -s nullglob
pages=("$mandir"/man3/kovra_redblack*.3* "$mandir"/man3/kovra::*.3*)
((${#pages[@]} > 2)) || fail "no manual pages in $mandir/man3"
for link in kovra_redblack_find_prev kovra_redblack_walk_backwards kovra_redblack_check \
  kovra::rbtree::lower_bound; do
  [[ -L $(echo "$mandir/man3/$link".3*) ]] || fail "$link's page is not a link"
done
command -v man >/dev/null || { echo "check-man: no man here, pages not rendered"; exit 0; }

err=$(mktemp)
trap 'rm -f "$err"' EXIT
for page in "${pages[@]}"; do
  out=$(MANWIDTH=80 man -l "$page" 2>"$err") || fail "man -l $page failed"
  [[ ! -s $err ]] || fail "man -l $page: $(cat "$err")"
  # A link is checked as the page it leads to.
  case $(basename "$(readlink -f "$page")") in
    kovra_redblack.3* | kovra_redblack.hpp.3* | kovra_redblack_util.3* | \
      kovra_redblack_version.3* | kovra_redblack_misuse.3* | kovra_redblack_augment.3* | \
      kovra::*) [[ $out == *DESCRIPTION* ]] ;;
    *) [[ $out == *Requires*Effects*Returns*Complexity*Checks* ]] ;;
  esac || fail "man -l $page lacks its sections"
done
# grep reads all of its input here (no -q): under pipefail, an early exit
# would fail the pipeline through the writer's SIGPIPE.
for name in kovra_redblack_add kovra_redblack_walk_backwards kovra_redblack kovra_redblack.hpp \
  kovra_redblack_check KOVRA_REDBLACK_FOREACH_SAFE kovra_redblack_version kovra_redblack_misuse \
  kovra::rbtree::insert kovra::rbtree::lower_bound kovra::safe_hook kovra_redblack_augment; do
  MANPATH="$mandir" MANWIDTH=80 man "$name" 2>&1 | grep "^NAME" >/dev/null ||
    fail "man $name does not find the page under $mandir"
done
echo "check-man: ${#pages[@]} pages render"
