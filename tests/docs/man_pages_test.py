#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What keeps the C++ face's pages whole: mkman.py stops, naming the cause,
when a public member of kovra::rbtree is on no page or on two, when it puts
a member on a page that the class no longer declares, when a check names a
member on no page, and when the opening comment has a section that no page
takes; and the pages it writes give every member of the class, by its
name, a page that man finds."""
import pathlib
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "docs/man"))
import mkman  # noqa: E402

failures = []


def stops(what, run, expected):
    try:
        run()
    except SystemExit as e:
        if not re.search(expected, str(e)):
            failures.append(f"{what}: stopped with {e!r}, not {expected!r}")
        return
    failures.append(f"{what}: did not stop")


src = (mkman.LIBDIR / "kovra_redblack.hpp").read_text()
members = mkman.cxx_members(mkman.class_body(src, "rbtree"))
public = [s for a, _, _, s, _ in members if a == "public"]
groups = mkman.CXX_GROUPS

CASES = [
    ("a member added to the class",
     lambda: mkman.cxx_assign(public + ["template <class It> void find_some(It first, It last) "
                                        "noexcept\n{\n}"]),
     r"on no page: find_some;"),
    ("a member type added to the class",
     lambda: mkman.cxx_assign(public + ["using node_type = T;"]), r"on no page: node_type;"),
    ("a member that the class no longer declares",
     lambda: mkman.cxx_assign([s for s in public if mkman.member_name(s) != "floor"]),
     r"declares no public member floor"),
    ("a member on two pages",
     lambda: (setattr(mkman, "CXX_GROUPS", groups + [("x", "x", ["find"], [])]),
              mkman.cxx_assign(public)),
     r"find .*more than one page"),
    ("a check of a member on no page",
     lambda: (setattr(mkman, "check_table", lambda: [
         ("CHECK_FACE_X", "kovra::rbtree::find_some", "999", "x", "y")]), mkman.face_rows()),
     r"CHECK_FACE_X names kovra::rbtree::find_some"),
    ("a section of the opening comment on no page",
     lambda: mkman.cxx_opening(src.replace("// ---- Threads ----", "// ---- Allocation ----")),
     r"'Allocation'.*on no page"),
]
check_table = mkman.check_table
for what, run, expected in CASES:
    stops(what, run, expected)
    mkman.CXX_GROUPS, mkman.check_table = groups, check_table

# As written: every public member's name leads to a page, and a member
# named by an identifier has a page (or a link) of that name.
pages = mkman.cxx_pages()
for stmt in public:
    name = mkman.member_name(stmt)
    if name in mkman.CXX_OVERVIEW_MEMBERS:
        continue
    if re.match(r"^\w+$", name) and f"kovra::rbtree::{name}.3" not in pages:
        failures.append(f"man kovra::rbtree::{name} finds no page")
    index = pages["kovra_redblack.hpp.3"]
    if f".It {mkman.escape(name)}\n" not in index:
        failures.append(f"the member index of kovra_redblack.hpp(3) lacks {name}")

for f in failures:
    print(f"man_pages_test: {f}")
sys.exit(1 if failures else 0)
