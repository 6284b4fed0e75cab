#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the manual pages of libkovra-redblack from its public headers.

The contract comments in kovra_redblack.h are the one source of every
function's Requires, Effects, Returns, Complexity and Checks; the overview
kovra_redblack(3) takes the header's opening comment, the record and
callback comments, every function's Checks and, where the header exists,
the table of checks in kovra_redblack_checks.h.  kovra_redblack_util(3) and
kovra_redblack_version(3) take the comments of their headers, one link page
per name that the companion header defines.  The C++ face's pages take
kovra_redblack.hpp's opening comment, split at its "---- Title ----"
banners, and the comments of the class's public members, with the C calls
that each member makes and the face's rows of the table of checks:
kovra_redblack.hpp(3) is the overview and the member index,
kovra::rbtree::FIRST(3) a page per group of members (CXX_GROUPS below), with
a link per member name, and kovra::safe_hook(3) the checking hook.  A public
member of kovra::rbtree that no group names stops the script, so a member
added to the class is never left off the pages.  kovra_redblack_misuse(3)
takes the measured table docs/misuse-table.md where it exists.  The EXAMPLES
sections come from examples.py beside this script, whose programs the test
docs.man_examples builds and runs.

The pages are committed in man3/ beside this script, so that installing
needs no Python; the test docs.man_current runs

    docs/man/mkman.py --check

and fails when a header changed without the pages being rewritten by

    docs/man/mkman.py

Written here, since no header holds such text: the one-line summaries
(NAME) and the overview's sections on records and keys, equal keys,
stepping, ownership, threads and failures, the rules of the misuse page,
and the C++ face's comparison with other trees (PORTING FROM OTHER TREES).
"""
import argparse
import os
import pathlib
import re
import sys
import textwrap

# The examples sit beside this script; a source tree keeps no bytecode.
sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import examples  # noqa: E402  (beside this script)

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
PAGES = HERE / "man3"
LIBDIR = TOP / "src/ui/lib/libkovra-redblack"

# Stays fixed so that the pages are a pure function of the headers; move it
# on with a release.
DATE = "December 24, 2026"

SUMMARY = {
    "kovra_redblack_set_allocator": "replace the process-wide root record allocator pair",
    "kovra_redblack_root_init": "initialise a root record as an empty tree",
    "kovra_redblack_root_delete": "dispose of an empty root record",
    "kovra_redblack_node_init": "put a node header into the unlinked state",
    "kovra_redblack_node_in_tree": "tell whether a node header is linked",
    "kovra_redblack_add": "link a record into a tree in key order",
    "kovra_redblack_delete": "unlink exactly this record from a tree",
    "kovra_redblack_get": "find a record with an equal key",
    "kovra_redblack_get_leq": "find the record with the greatest key not above a key",
    "kovra_redblack_find_next": "step to the next or previous record",
    "kovra_redblack_getnext": "find the record after, or at or before, a key",
    "kovra_redblack_walk": "visit every record in ascending or descending order",
    "kovra_redblack_dump": "visit every record with its depth, to draw a tree",
    "kovra_redblack_free": "hand every record of a tree to a release callback",
}

# Used only where a comment states no complexity.
COMPLEXITY_UNSTATED = {
    "kovra_redblack_walk": "O(n): one callback per record up to the one that stops the walk.",
    "kovra_redblack_dump": "O(n): one callback per record.",
    "kovra_redblack_free": "O(n): one callback per record.",
}

LABELS = ("Requires", "Effects", "Returns", "Complexity", "Checks")

# A comment that only relates a function to another one puts it on that
# one's page.
FOLLOWS = re.compile(r"^(?:The mirror image of|As) (kovra_redblack_\w+)\b")


class Link(str):
    """A page that is a symbolic link to another page."""


def current(path, want):
    if isinstance(want, Link):
        return path.is_symlink() and os.readlink(path) == want
    return path.is_file() and not path.is_symlink() and path.read_text() == want


class Function:
    def __init__(self, comment, decl, section):
        self.section = section
        flat = " ".join(decl.split())
        m = re.match(r"^(.*?)\b(kovra_redblack_\w+)\((.*)\)$", flat)
        if not m:
            sys.exit(f"mkman: cannot read the declaration {flat!r}")
        self.ret = m.group(1).strip()
        self.name = m.group(2)
        self.args = [a.strip() for a in m.group(3).split(",")]
        self.text = " ".join(line.strip() for line in comment)
        self.prose, self.items = split_labels(self.text)
        m = FOLLOWS.match(self.text)
        self.follows = m.group(1) if m else None


def split_labels(text):
    """Prose before the first label, and {label: text} for the labels."""
    pattern = re.compile(r"\b(%s):\s" % "|".join(LABELS))
    marks = list(pattern.finditer(text))
    prose = text[: marks[0].start()].strip() if marks else text.strip()
    items = {}
    for i, m in enumerate(marks):
        end = marks[i + 1].start() if i + 1 < len(marks) else len(text)
        items[m.group(1)] = text[m.end():end].strip()
    return prose, items


def comment_lines(body):
    """The lines of a /* */ comment body without the leading " * "."""
    lines = body.split("\n")
    out = []
    for line in lines:
        line = re.sub(r"^\s*\* ?", "", line) if re.match(r"^\s*\*", line) else line.strip()
        out.append(line.rstrip())
    while out and not out[0]:
        out.pop(0)
    while out and not out[-1]:
        out.pop()
    return out


def read_header():
    src = (LIBDIR / "kovra_redblack.h").read_text()
    functions = []
    sections = []
    section = None
    pos = 0
    item = re.compile(r"/\*(?P<c>(?:(?!\*/).)*)\*/\s*(?P<after>KOVRA_REDBLACK_API\s+(?P<d>[^;]*);)?",
                      re.S)
    for m in item.finditer(src, pos):
        body = comment_lines(m.group("c"))
        if body and re.match(r"^-{10,}$", body[0]):
            section = " ".join(l for l in body if not re.match(r"^-{10,}$", l))
            continue
        if m.group("d"):
            fn = Function(body, m.group("d"), section)
            functions.append(fn)
            if not sections or sections[-1][0] != section:
                sections.append((section, []))
            sections[-1][1].append(fn)
    return src, functions, sections


def escape(text):
    text = text.replace("\\", "\\e")
    return "\n".join(("\\&" + l) if l[:1] in ".'" else l for l in text.split("\n"))


def display(text):
    """An indented literal display."""
    return [".Bd -literal -offset indent", escape(text), ".Ed"]


def sentences(text):
    """Filled text, each sentence on lines of its own, as mdoc wants it."""
    parts = re.split(r"(?<=[.?!])\s+(?=[A-Z(\"])", " ".join(text.split()))
    lines = []
    for p in parts:
        lines += textwrap.wrap(p, 78, break_long_words=False, break_on_hyphens=False)
    return escape("\n".join(lines))


def render_block(lines):
    """Comment lines to mdoc: unindented runs are filled text, indented runs
    literal displays, blank lines paragraph breaks."""
    out = []
    run = []
    kind = None

    def flush():
        nonlocal run, kind
        if not run:
            return
        if kind == "text":
            out.append(sentences(" ".join(run)))
        else:
            indent = min(len(l) - len(l.lstrip()) for l in run if l.strip())
            out.extend(display("\n".join(l[indent:] for l in run)))
        run, kind = [], None

    for line in lines:
        if not line.strip():
            flush()
            if out and out[-1] != ".Pp":
                out.append(".Pp")
            continue
        k = "literal" if line.startswith("  ") else "text"
        if k != kind:
            flush()
            kind = k
        run.append(line)
    flush()
    while out and out[-1] == ".Pp":
        out.pop()
    # A display needs no paragraph break of its own before or after it.
    cleaned = []
    for i, l in enumerate(out):
        if l == ".Pp" and (out[i + 1] if i + 1 < len(out) else "").startswith(".Bd"):
            continue
        cleaned.append(l)
    return "\n".join(cleaned)


def text_block(text):
    """A fixed text of this script: paragraphs split by blank lines, lines
    indented by four spaces as literal displays."""
    return render_block(text.split("\n"))


def labelled(text):
    """A comment with contract labels: its prose, then the labels as a list."""
    prose, items = split_labels(text)
    out = [sentences(prose)] if prose else []
    if items:
        out.append(".Bl -tag -width Complexity")
        for label in LABELS:
            if label in items:
                out += [f".It {label}", sentences(items[label])]
        out.append(".El")
    return "\n".join(out)


def version():
    m = re.search(r"project\(kovra-redblack VERSION (\S+)", (TOP / "CMakeLists.txt").read_text())
    return m.group(1)


def prologue(title, names, summary, header=True):
    # .nh: identifiers are not to be broken at hyphenation points.
    out = ['.\\" SPDX-License-Identifier: MIT',
           f".Dd {DATE}", f".Dt {title} 3", f".Os kovra-redblack {version()}", ".nh", ".Sh NAME"]
    for i, n in enumerate(names):
        out.append(f".Nm {n}" + (" ," if i + 1 < len(names) else ""))
    out.append(f".Nd {summary}")
    out.append(".Sh LIBRARY")
    out.append(f"libkovra-redblack {version()}")
    out.append(".Pq Fl lkovra-redblack")
    return out


def page_text(out):
    """A page's lines as its text, without the paragraph breaks that mdoc
    would skip: before a list or display, and after a heading."""
    lines = "\n".join(out).split("\n")
    kept = []
    for i, l in enumerate(lines):
        nxt = lines[i + 1] if i + 1 < len(lines) else ""
        if l == ".Pp" and (nxt.startswith((".Bl", ".Bd", ".Pp", ".Ss", ".Sh")) or
                           (kept and kept[-1].startswith((".Sh", ".Ss")))):
            continue
        kept.append(l)
    return "\n".join(kept) + "\n"


def see_also(names):
    out = [".Sh SEE ALSO"]
    for i, name in enumerate(names):
        out.append(f".Xr {name} 3" + (" ," if i + 1 < len(names) else ""))
    return out


def examples_section(name, shared, prelude=True):
    """EXAMPLES: the example's own file-scope part and body, which
    docs.man_examples builds with PRELUDE and runs."""
    scope, body, output = examples.EXAMPLES[name]
    out = [".Sh EXAMPLES"]
    if not prelude:
        scope = "#include <stdio.h>\n" + scope
    elif not shared:
        out.append("The examples of every function's page share these definitions:")
        out += display(examples.PRELUDE)
        out.append("This one keeps timers in order of their due time:")
    if shared:
        out.append("With")
        out.append(".Vt struct item ,")
        out.append(".Fn ITEM n")
        out.append("and")
        out.append(".Fn cmp_u64")
        out.append("as in")
        out.append(".Xr kovra_redblack 3 :")
    if scope:
        out += display(scope)
    out += display("int main(void)\n{\n" + body + "    return 0;\n}")
    if output:
        out += [".Pp", "It prints:"]
        out += display(output.rstrip("\n"))
    return out


def synopsis_of(fn):
    args = " ".join(f'"{a}"' for a in fn.args)
    return [f'.Ft "{fn.ret}"', f".Fn {fn.name} {args}"]


def function_page(main, followers):
    names = [main.name] + [f.name for f in followers]
    out = prologue(main.name.upper(), names, SUMMARY[main.name])
    out += [".Sh SYNOPSIS", ".In kovra_redblack.h"]
    for fn in [main] + followers:
        out += synopsis_of(fn)
    # The header's section banner names a family of functions; the page of
    # one function leaves it out (the overview lists the families).
    out.append(".Sh DESCRIPTION")
    if main.prose:
        out.append(sentences(main.prose))
    out.append(".Bl -tag -width Complexity")
    for label in LABELS:
        text = main.items.get(label)
        if text is None:
            text = unstated(main, label)
        out.append(f".It {label}")
        out.append(sentences(text))
    out.append(".El")
    for fn in followers:
        out.append(f".Ss {fn.name}()")
        out.append(sentences(fn.text))
    out += examples_section(main.name, shared=True)
    out += see_also(["kovra_redblack"] + SEE_ALSO.get(main.name, []))
    return page_text(out)


def unstated(fn, label):
    if label == "Requires":
        return "Nothing beyond the general rules in kovra_redblack(3)."
    if label == "Effects":
        return "As described above." if fn.prose else "None: the call only reads."
    if label == "Returns":
        return "Nothing." if fn.ret == "void" else "As described above."
    if label == "Complexity" and fn.name in COMPLEXITY_UNSTATED:
        return COMPLEXITY_UNSTATED[fn.name]
    sys.exit(f"mkman: the comment of {fn.name} states no {label}")


# Pages that a function's page points to beside the overview.
SEE_ALSO = {
    "kovra_redblack_getnext": ["kovra_redblack_get_leq", "kovra_redblack_util"],
    "kovra_redblack_get_leq": ["kovra_redblack_getnext", "kovra_redblack_util"],
    "kovra_redblack_find_next": ["kovra_redblack_util"],
    "kovra_redblack_delete": ["kovra_redblack_misuse"],
    "kovra_redblack_add": ["kovra_redblack_misuse"],
    "kovra_redblack_free": ["kovra_redblack_root_init"],
}

RECORDS_AND_KEYS = """\
The library sees only the node header inside a record; the key has to be
reachable from that header, at a fixed place that kovra_redblack_root_init
describes once per tree (LP64 offsets from the node):

    your record
    +--------------------------------------+
    | fields before the header (any)       |
    +======================================+ <- node: what the library links and hands back
    | rb_left    child, or &root->nil      |    +0
    | rb_right   child, or &root->nil      |    +8
    | rb_parent  parent, or NULL           |    +16
    | rb_color   1 red, 0 black; padding   |    +24
    +======================================+ <- key area = (char *)node + sizeof *node    +32
    | key_offset bytes (0..255)            |
    +--------------------------------------+ <- key_is_ptr 0: key address = key area + key_offset
    | the key                              |
    | rest of the record                   |
    +--------------------------------------+

    key_is_ptr 1: the key area begins with a pointer word P; key address = P + key_offset

    +======================================+
    | node header                          |
    +======================================+ <- key area
    | P -----------------------------------+----> +----------------------------+
    | rest of the record                   |      | key_offset bytes           |
    +--------------------------------------+      | the key                    | <- P + key_offset
                                                  +----------------------------+

The comparator gets the key being placed or sought first and a tree node's
key address second.  When adding, the first argument is the new record's key
address by the same rule; in lookups (kovra_redblack_get,
kovra_redblack_get_leq, kovra_redblack_getnext) it is the caller's key
pointer exactly as given, with no offset applied.  So a lookup passes the key
in the form in which the comparator receives node keys: with key_is_ptr and a
const char * word after the header, the comparator sees strings and a lookup
passes the string itself (see kovra_redblack_get(3) and
examples/word_index.c).

Every function hands back node header pointers.  KOVRA_REDBLACK_CONTAINER_OF
(kovra_redblack_util(3)) maps a header back to its record, wherever the header
lies in it; only a header that is the record's first member may be cast to the
record instead.  The C++ face does this mapping itself."""

GENERAL = """\
Every root argument is a root record set up by kovra_redblack_root_init,
and every other pointer argument is valid and not NULL, except where a page
says otherwise: kovra_redblack_set_allocator takes NULL pointers,
kovra_redblack_root_init and kovra_redblack_root_delete a NULL root, the
stepping functions a NULL node, and the walks and the dump hand their
context pointer to the callback unread, so it may be NULL.
The root comes first in every call except kovra_redblack_set_allocator,
which takes none, and kovra_redblack_dump, which takes its context first and
its starting depth last.
A truth-value argument is a uint8_t, and any non-zero value of it counts as
true; a wider value is converted first, so an allow_dups of 256 arrives as 0.
The leq argument of kovra_redblack_getnext is an int.
In the complexities, n is the number of records in the tree; every keyed
call makes one comparator call per level that it descends.
Breaking a rule that no page lists under Checks is not detected; what then
happens is in kovra_redblack_misuse(3)."""

EQUAL_KEYS = """\
With allow_dups 1, equal keys stand newest first: a record is added in
front of the equal records already there.  kovra_redblack_get and
kovra_redblack_get_leq give the first equal record that the descent meets,
the one nearest the top: any of the run, not necessarily the first or the
last in order.  kovra_redblack_getnext with leq 0 gives the record after that
one, which may hold the key too; with leq 1 it is kovra_redblack_get_leq.
Stepping and the walks visit every record of the run, in order.

To reach the ends of a run, a lookup takes a comparator that never answers 0,
so that its descent runs past every equal key:

    static int key_above_equals(const void *a, const void *b)
    {
        return cmp_u64(a, b) < 0 ? -1 : 1;   /* the key sorts after its equals */
    }
    static int key_below_equals(const void *a, const void *b)
    {
        return cmp_u64(a, b) > 0 ? 1 : -1;   /* the key sorts before its equals */
    }

    last = kovra_redblack_get_leq(&tree, &k, key_above_equals);     /* last <= k */
    first = kovra_redblack_getnext(&tree, &k, 0, key_below_equals); /* first >= k */

The run of k is first to last when both are not NULL and hold k.  The
companion header's KOVRA_REDBLACK_BOUNDS generates exactly these calls, as
lower_bound, upper_bound, first_equal and last_equal, for a comparator named
once (kovra_redblack_util(3)); the C++ face's floor, lower_bound and
upper_bound make the same calls.

These bounds give the positions that std::multiset gives, not the same
records: std::multiset keeps equal keys in the order of insertion, a tree
filled by kovra_redblack_add newest first, so the first of a run here is the
one added last.  For first
in, first out among equal keys, make every key unique with a sequence number
taken at each add, as the second part of a compound key (see EXAMPLES)."""

STEPPING = """\
A position is a record: once deleted, it has no neighbours, and stepping
from it gives NULL (or, on a tree that the deletion emptied, ends in a
check).  A loop that deletes records takes the next record before deleting
the current one, as in kovra_redblack_find_next(3) and the companion
header's KOVRA_REDBLACK_FOREACH_SAFE.  A loop that steps on from a record
that it has just deleted stops early, silently.  A body that deletes the
current record and adds it again at a later key meets it again, and a body
that does so on every visit never ends: collect such records, and add them
again after the loop.  In C++, erase(it) returns the iterator after the
erased record; erase(*it) followed by ++it stops early in the same way: of
five records, it visits one."""

OWNERSHIP = """\
Records and their node headers always belong to the caller; the library
only rewrites the header fields of records that are in a tree or being
added or removed, and never allocates, copies, moves or frees one: deleting
a record with two children relinks its successor's header into its place.
A root record belongs to whoever supplied its storage; the library keeps no
pointer to any tree between calls.
The only memory the library obtains is a root record, through the allocator
pair's root_alloc (malloc by default) when kovra_redblack_root_init is given
NULL, and the only memory it gives back is a root record, in
kovra_redblack_root_delete, through root_free (free by default), whatever the
root's origin.
A root on the caller's own storage (static, automatic, inside another
record) is simply abandoned when done with, never passed to
kovra_redblack_root_delete, which with the default pair would free it.

kovra_redblack_free hands every record to the release callback once,
children before their parent and the top node last, and reads no record
after handing it over, so the callback may free it (and only it).  It
touches neither the headers nor the root record: afterwards the root record
still names its former top node, so initialise it again with
kovra_redblack_root_init on the same storage before any other use,
kovra_redblack_root_delete included (whose check fails otherwise), or abandon
it.  Records that the callback keeps still read as linked until
kovra_redblack_node_init resets them: they hold their old links, and
deleting one is misuse (kovra_redblack_misuse(3)).  The C++ face's clear_and_dispose does
both steps."""

THREADS = """\
The library takes no lock and starts no thread.  The rules of the header's
Threads paragraph above hold per tree: a call that writes a tree is
serialised by the caller against every other call on that tree, readers
included, for example with a reader-writer lock.  Different trees are
independent.  The allocator pair is the one state that trees share, and it
changes as one: every call sees the old pair or the new one, whole.  Replacing
it while another thread may be in kovra_redblack_root_init or
kovra_redblack_root_delete is no data race, but a root obtained from the old
pair and deleted afterwards is given to the new root_free: do it only when
that root_free can take such a root back.  Never call
kovra_redblack_set_allocator or kovra_redblack_root_init from a signal
handler that interrupted one of them, which would wait for ever.  In the C++ face, const member functions are the
readers and the others the writers, and constructing a tree is a
kovra_redblack_root_init call like any other."""

FAILURES = """\
There are no error codes and no log.
A misuse that the library detects calls the C library's assertion-failure
routine (__assert_fail with glibc) with the name of the function that
detects it, the source path
"../../../../../../src/ui/lib/libkovra-redblack/redblack", the line and the
text of the failed expression, in every build, NDEBUG or not.
The line is a fixed label that names the check, not a line of any source
file: it stays the same whatever the code around the check, so that a
diagnostic, a script or a bug report can name a check by it.
The routine prints one line on standard error and ends the process with
SIGABRT (exit status 134 in a shell), for example:"""

FAILURE_EXAMPLE = ("app: ../../../../../../src/ui/lib/libkovra-redblack/redblack:151: "
                   "kovra_redblack_root_delete: Assertion `root->root == &root->nil' failed.")

FAILURE_MUSL = """\
With musl the routine gets the same four values and prints them in its own
format:"""

FAILURE_MUSL_EXAMPLE = ("Assertion failed: root->root == &root->nil "
                        "(../../../../../../src/ui/lib/libkovra-redblack/redblack: "
                        "kovra_redblack_root_delete: 151)")

LOOP_CHECKS = """\
Beside the lifecycle checks and the few that the tree's own rules call for,
a call's loops check the words that they load anyway: a record of another
tree, a header reset or added again while linked, or a root copied by value
lead them to a node that links to itself (another tree's sentinel), to a
parent or child that does not link back, or to a parentless node other than
the top; and every loop that could go round a cycle counts its levels
against 2 * CHAR_BIT * sizeof(void *), a height that no red-black tree
reaches.  So no call loops forever, whatever state the records are in."""


def typedef_blocks(src):
    """(comment lines, declaration) of each record and callback type."""
    one = r"typedef\s+struct\s+\w+\s*\{[^}]*\}\s*\w+;|typedef\s[^;{]*;"
    pattern = re.compile(r"/\*(?P<c>(?:(?!\*/).)*)\*/\s*(?P<d>(?:%s)(?:\s*(?:%s))*)" % (one, one),
                         re.S)
    blocks = []
    for m in pattern.finditer(src):
        decl = re.sub(r"[ \t]*/\*.*?\*/", "", m.group("d"))
        blocks.append((comment_lines(m.group("c")), decl.strip()))
    return blocks


CHECK_ROW = re.compile(r'^\s*X\((\w+),\s*"((?:[^"\\]|\\.)*)",\s*(\d+),\s*"((?:[^"\\]|\\.)*)",'
                       r'\s*"((?:[^"\\]|\\.)*)"\)\s*\\?\s*$')


def check_table():
    """The rows of the table of checks, (id, function, line, expression,
    what it catches), or None where the table header does not exist."""
    path = LIBDIR / "kovra_redblack_checks.h"
    if not path.exists():
        return None
    rows = []
    for line in path.read_text().split("\n"):
        m = CHECK_ROW.match(line)
        if m:
            rows.append(tuple(re.sub(r"\\(.)", r"\1", g) for g in m.groups()))
    if not rows:
        sys.exit("mkman: kovra_redblack_checks.h holds no row of KOVRA_REDBLACK_CHECKS")
    return rows


def checks_section(functions):
    out = [".Ss Failures", sentences(FAILURES)]
    out += display(FAILURE_EXAMPLE)
    out.append(sentences(FAILURE_MUSL))
    out += display(FAILURE_MUSL_EXAMPLE)
    out += [".Pp", sentences(LOOP_CHECKS), ".Pp", "What each function checks:",
            ".Bl -tag -width Ds"]
    for fn in functions:
        checks = fn.items.get("Checks")
        if checks is None:
            continue
        out.append(f".It Fn {fn.name}")
        out.append(sentences(checks))
    out.append(".El")
    rows = check_table()
    if rows:
        out += [".Pp", "Every check, by its line, with the function that makes it and the",
                "expression that the diagnostic prints:", ".Bl -tag -width Ds"]
        for _, function, line, expression, catches in sorted(rows, key=lambda r: int(r[2])):
            out.append(f".It Sy {line} Fn {function}")
            out.append(f".Dl {escape(expression)}")
            out.append(sentences(f"Catches {catches.rstrip('.')}."))
        out.append(".El")
    return out


def overview_page(src, functions, sections, pages):
    out = prologue("KOVRA_REDBLACK", ["kovra_redblack"],
                   "intrusive red-black tree behind a plain C interface")
    out += [".Sh SYNOPSIS", ".In kovra_redblack.h"]
    for fn in functions:
        out += synopsis_of(fn)
    out.append(".Sh DESCRIPTION")
    # The licence line comes first; the header's own comment follows it.
    top = re.match(r"(?:/\* SPDX-License-Identifier: [^*]*\*/\s*)?/\*(?P<c>(?:(?!\*/).)*)\*/", src, re.S)
    lines = comment_lines(top.group("c"))
    if lines and re.match(r"^kovra_redblack\.h - ", lines[0]):
        lines = lines[1:]
    out.append(render_block(lines))
    out.append(".Ss Functions")
    out.append(".Bl -tag -width Ds")
    for section, fns in sections:
        out.append(f".It {escape(section or 'Functions')}")
        out.append(".Bl -tag -width Ds -compact")
        for fn in fns:
            if fn.follows:
                out.append(f".It Fn {fn.name}")
                out.append(f"in")
                out.append(f".Xr {fn.follows} 3")
            else:
                out.append(f".It Xr {fn.name} 3")
                out.append(SUMMARY[fn.name])
        out.append(".El")
    out.append(".El")
    out.append(".Ss Records and keys")
    out.append(text_block(RECORDS_AND_KEYS))
    blocks = typedef_blocks(src)
    out.append(".Ss Records and callbacks")
    for i, (comment, decl) in enumerate(blocks):
        if i:
            out.append(".Pp")
        out.append(render_block(comment))
        out += display(decl)
    out.append(".Ss General rules")
    out.append(sentences(GENERAL))
    out.append(".Ss Equal keys")
    out.append(text_block(EQUAL_KEYS))
    out.append(".Ss Deleting while stepping")
    out.append(sentences(STEPPING))
    out.append(".Ss Ownership")
    out.append(text_block(OWNERSHIP))
    out.append(".Ss Threads")
    out.append(sentences(THREADS))
    out += checks_section(functions)
    out += examples_section("kovra_redblack", shared=False)
    out += see_also(sorted(pages))
    return page_text(out)


# ---- the companion header and the version record header ----------------

class CItem:
    """A definition in a header: a macro, a static inline function, a type
    or an object, with the comment that documents it."""

    def __init__(self, kind, name, text, comment):
        self.kind, self.name, self.text, self.comment = kind, name, text, comment


def closing_brace(src, start):
    """The index of the brace that closes the one at start, passing over
    // comments (the headers' code has no braces in strings)."""
    depth, e = 0, start
    while True:
        if src.startswith("//", e):
            e = src.index("\n", e)
            continue
        depth += (src[e] == "{") - (src[e] == "}")
        if depth == 0:
            return e
        e += 1


def scan_c(src):
    """The header's section banners, comments and definitions, in order:
    ("banner", text), ("item", CItem).  A comment documents the definition
    that follows it; an internal definition (a name ending in _, the include
    guard, an export macro) takes only the last comment before it."""
    out = []
    pending = []
    fresh = False  # no definition since the last comment
    pos = 0
    n = len(src)
    while pos < n:
        m = re.compile(r"\s+").match(src, pos)
        if m:
            pos = m.end()
            continue
        if src.startswith("/*", pos):
            end = src.index("*/", pos) + 2
            body = comment_lines(src[pos + 2:end - 2])
            pos = end
            if body and body[0].startswith("SPDX-License-Identifier"):
                continue
            if body and re.match(r"^-{10,}$", body[0]):
                out.append(("banner", " ".join(l for l in body if not re.match(r"^-{10,}$", l))))
                pending = []
                continue
            pending.append(body)
            fresh = True
            continue
        line_end = src.find("\n", pos)
        line_end = n if line_end < 0 else line_end
        line = src[pos:line_end]
        item = None
        if line.startswith("#define"):
            end = pos
            while True:
                e = src.find("\n", end)
                e = n if e < 0 else e
                if not src[end:e].rstrip().endswith("\\"):
                    break
                end = e + 1
            text = src[pos:e]
            m = re.match(r"#define\s+(\w+)(\([^)]*\))?", text)
            item = CItem("macro", m.group(1), text, None)
            item.params = m.group(2)
            pos = e
        elif line.startswith("static inline"):
            brace = src.index("{", pos)
            sig = src[pos:brace].strip()
            e = closing_brace(src, brace)
            name = re.search(r"(\w+)\s*\(", sig).group(1)
            item = CItem("function", name, sig, None)
            pos = e + 1
        elif re.match(r"(typedef\s+)?(enum|struct)\s+\w+\s*\{", line):
            e = closing_brace(src, src.index("{", pos))
            e = src.index(";", e) + 1
            text = src[pos:e]
            m = re.match(r"(?:typedef\s+)?(enum|struct)\s+(\w+)", text)
            name = re.search(r"}\s*(\w+)\s*;$", text)
            item = CItem("type", name.group(1) if name else f"{m.group(1)} {m.group(2)}", text,
                         None)
            pos = e
        elif line.startswith("extern ") and line.rstrip().endswith(";"):
            name = re.search(r"(\w+)\s*;", line).group(1)
            item = CItem("object", name, line.strip(), None)
            pos = line_end
        else:
            pos = line_end
            continue
        internal = (item.name.endswith("_") or item.name.endswith("_H")
                    or item.name.endswith("_API") or item.name.startswith("KOVRA_SW_VERSION_"))
        item.internal = internal
        if internal:
            if pending and fresh:
                pending.pop()
        else:
            item.comment = [l for c in pending for l in c + [""]][:-1] if pending else None
            pending = []
        fresh = False
        out.append(("item", item))
    return out


def c_groups(src):
    """Public definitions grouped: a definition without a comment of its
    own joins the group before it.  [(banner, [CItem], comment lines)]."""
    groups = []
    banner = None
    for kind, x in scan_c(src):
        if kind == "banner":
            banner = x
            continue
        if x.internal:
            continue
        if x.comment is None and groups:
            groups[-1][1].append(x)
        else:
            groups.append((banner, [x], x.comment or []))
            banner = None
    return groups


def opening_comment(src, name):
    top = re.match(r"(?:/\* SPDX-License-Identifier: [^*]*\*/\s*)?/\*(?P<c>(?:(?!\*/).)*)\*/", src,
                   re.S)
    lines = comment_lines(top.group("c"))
    if lines and re.match(r"^%s - " % re.escape(name), lines[0]):
        lines[0] = lines[0].split(" - ", 1)[1]
        lines[0] = lines[0][:1].upper() + lines[0][1:]
    return lines


def c_synopsis(item):
    if item.kind == "function":
        flat = " ".join(item.text.split())
        m = re.match(r"static inline (.*?)\b(\w+)\((.*)\)$", flat)
        args = " ".join(f'"{a.strip()}"' for a in m.group(3).split(","))
        return [f'.Ft "{m.group(1).strip()}"', f".Fn {m.group(2)} {args}"]
    if item.kind == "macro":
        if item.params:
            args = " ".join(a.strip() for a in item.params[1:-1].split(","))
            return [f".Fn {item.name} {args}"]
        return [f".Fd #define {item.name}"]
    return []


def comment_text(comment):
    """A definition's comment: a contract (labels) as prose and a list,
    anything else as comment lines."""
    text = " ".join(l.strip() for l in comment)
    if re.search(r"\b(%s):\s" % "|".join(LABELS), text):
        return labelled(text)
    return render_block(comment)


def c_header_page(header, title, summary, synopsis):
    """The head of a page for a C header: NAME (the page's own name, and
    for the companion header every name it defines), SYNOPSIS with synopsis(item)
    of each definition, and the header's opening comment as DESCRIPTION.
    Returns the page's lines so far and the groups of definitions."""
    src = (LIBDIR / header).read_text()
    groups = c_groups(src)
    page = header.rsplit(".", 1)[0]
    names = [x.name for _, items, _ in groups for x in items if x.kind in ("macro", "function")]
    out = prologue(title, [page] + (names if page == "kovra_redblack_util" else []), summary)
    out += [".Sh SYNOPSIS", f".In {header}"]
    for _, items, _ in groups:
        for x in items:
            out += synopsis(x)
    out.append(".Sh DESCRIPTION")
    out.append(render_block(opening_comment(src, header)))
    return out, groups, names


def group_heading(banner):
    return f".Ss {escape(banner)}" if banner else ".Pp"


def util_pages():
    out, groups, names = c_header_page(
        "kovra_redblack_util.h", "KOVRA_REDBLACK_UTIL",
        "everyday helpers over the libkovra-redblack C interface", c_synopsis)
    for banner, items, comment in groups:
        out.append(group_heading(banner))
        if len(items) == 1 and items[0].kind == "type":
            out.append(comment_text(comment))
            out += display(re.sub(r"\n\s*\n", "\n", items[0].text))
            continue
        out.append(".Bl -tag -width Ds")
        out.append(".It " + " , ".join(("Fn " if x.kind != "type" and (x.kind == "function" or
                                        getattr(x, "params", None)) else "Dv ") + x.name
                                        for x in items))
        out.append(comment_text(comment))
        out.append(".El")
    out += examples_section("kovra_redblack_util", shared=True)
    out += see_also(["kovra_redblack", "kovra_redblack_find_next", "kovra_redblack_getnext"])
    pages = {"kovra_redblack_util.3": page_text(out)}
    for name in names:
        pages[f"{name}.3"] = Link("kovra_redblack_util.3")
    return pages


def version_synopsis(x):
    if x.kind == "object":
        return [f".Vt {escape(x.text.replace('KOVRA_REDBLACK_VERSION_API ', ''))}"]
    if x.kind == "type":
        return [f".Vt typedef struct {x.name} {x.name} ;"]
    return c_synopsis(x)


def version_page():
    out, groups, _ = c_header_page("kovra_redblack_version.h", "KOVRA_REDBLACK_VERSION",
                                   "the build identity that libkovra-redblack exports",
                                   version_synopsis)
    for banner, items, comment in groups:
        out.append(group_heading(banner))
        if comment:
            out.append(comment_text(comment))
        for x in items:
            if x.kind == "object":
                text = x.text.replace("KOVRA_REDBLACK_VERSION_API ", "")
            elif x.kind == "macro":
                text = re.sub(r"\\\n\s*", " ", x.text)
            else:
                text = x.text
            out += display(text)
    out += examples_section("kovra_redblack_version", shared=False, prelude=False)
    out += see_also(["kovra_redblack"])
    return page_text(out)


# ---- the C++ face ------------------------------------------------------

def strip_cxx_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def class_body(src, name):
    m = re.search(r"^class %s\b[^{;]*\{" % name, src, re.M)
    if not m:
        sys.exit(f"mkman: kovra_redblack.hpp declares no class {name}")
    return src[m.end():closing_brace(src, m.end() - 1)]


def cxx_members(body):
    """The class body's statements at its own level:
    [(access, comment lines, banner, statement text, blank line before)]."""
    out = []
    access = "private"
    comment = []
    banner = None
    blank = False
    lines = body.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if not line:
            blank = True
            continue
        # Members declared under a language-version test are members all
        # the same; a test around a part of one declaration (constexpr from
        # C++20 on) is left out, so that it reads as the oldest language
        # takes it.
        if line.startswith("#if"):
            end = i
            while not lines[end].strip().startswith("#endif"):
                end += 1
            if not any(strip_cxx_comments(l).rstrip().endswith((";", "{", "}"))
                       for l in lines[i:end]):
                i = end + 1
            continue
        if line.startswith("#"):
            continue
        m = re.match(r"^(public|private|protected):$", line)
        if m:
            access, comment, blank = m.group(1), [], True
            continue
        if line.startswith("//"):
            text = re.sub(r"^// ?", "", line)
            m = re.match(r"^-+ (.*?) -+$", text)
            if m:
                banner, comment = m.group(1), []
            else:
                comment.append(text)
            continue
        # A statement: up to a ';' at its own level, or the '}' that closes
        # its body.
        stmt = [lines[i - 1]]
        depth = strip_cxx_comments(lines[i - 1]).count("{") - strip_cxx_comments(lines[i - 1]).count("}")
        opened = "{" in strip_cxx_comments(lines[i - 1])

        def done(text):
            t = strip_cxx_comments(text).rstrip()
            return depth == 0 and (t.endswith(";") or (opened and t.endswith("}")))

        while not done(stmt[-1]):
            if lines[i].strip().startswith("#"):
                i += 1
                continue
            stmt.append(lines[i])
            code = strip_cxx_comments(lines[i])
            depth += code.count("{") - code.count("}")
            opened = opened or "{" in code
            i += 1
        out.append((access, comment, banner, "\n".join(stmt), blank))
        comment, banner, blank = [], None, False
    return out


def signature(stmt):
    """A member's declaration without its body or initialisers."""
    code = " ".join(strip_cxx_comments(stmt).split())
    if code.startswith(("using ", "static constexpr ", "template <bool Const> class")):
        return code.split(" {")[0].rstrip(";") + ";"
    depth = 0
    for i, c in enumerate(code):
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "{" and depth == 0:
            head = code[:i].rstrip()
            # A constructor's member initialisers are not part of it.
            m = re.match(r"^(.*?\)(?:\s*(?:const|noexcept))*)\s*:(?!:)", head)
            return (m.group(1) if m else head) + ";"
    return code


def defined_name(stmt):
    code = strip_cxx_comments(stmt)
    m = re.match(r"\s*template <bool Const> class (\w+)", code)
    if m:
        return m.group(1)
    head = code.split("{")[0]
    m = re.search(r"(operator\S+?|~?\w+)\s*\(", head)
    return m.group(1) if m else None


def cxx_calls(members):
    """For each member name, the library's C functions that it calls,
    directly or through other members."""
    direct = {}
    for _, _, _, stmt, _ in members:
        name = defined_name(stmt)
        if not name:
            continue
        code = re.sub(r'"(?:[^"\\]|\\.)*"', '""', strip_cxx_comments(stmt))
        body = code[code.find("{"):] if "{" in code else ""
        calls = direct.setdefault(name, set())
        # The class's own name in a body is its type, not its constructor.
        calls.update(w for w in re.findall(r"\b\w+\b", body) if w != "rbtree")
    resolved = {}

    def resolve(name, seen):
        if name in resolved:
            return resolved[name]
        found = set()
        for word in direct.get(name, ()):
            if word.startswith("kovra_redblack_") and word not in ("kovra_redblack_node_t",
                                                                   "kovra_redblack_root_t",
                                                                   "kovra_redblack_walk_fn"):
                found.add(word)
            elif word in direct and word not in seen:
                found |= resolve(word, seen | {word})
        resolved[name] = found
        return found

    return {name: resolve(name, {name}) for name in direct}


# The face's parts, which kovra_redblack.hpp includes: its opening comment
# and the class are in kovra_redblack.hpp, the iterator's definition in its
# own part.
FACE_ITERATOR = "kovra_redblack_iterator.hpp"


# The face's pages.  kovra_redblack.hpp(3) is the overview: what the face
# is, its template parameters, layouts and rules, porting from other trees
# and an index of every member; each group of members below has a page of
# its own, named after the group's first member as a C++ caller writes it
# (kovra::rbtree::insert(3), the name a diagnostic prints), and every other
# member of the group named by an identifier has a link to that page, so
# that man finds each member by its name in one step.  Every public member
# of the class is on exactly one page: a member that is on none, or on two,
# or a name here that the class does not declare, stops the generator.
#   (first member, summary, members, sections of the opening comment)
CXX_GROUPS = [
    ("rbtree", "construct, move, swap and destroy a kovra::rbtree",
     ["rbtree", "operator=", "swap", "~rbtree", "key_comp"],
     ["The tree object", "Moves, swaps and iterators"]),
    ("insert", "link records into a kovra::rbtree",
     ["insert", "insert_newest_first", "push_back", "push_front", "insert_unique",
      "insert_commit_data", "insert_check", "insert_commit", "replace_node"], []),
    ("erase", "unlink records from a kovra::rbtree",
     ["erase", "erase_and_dispose", "clear_and_dispose", "clear"], []),
    ("build_sorted", "fill a kovra::rbtree from a sorted range, or take another tree's records",
     ["build_sorted", "merge"], []),
    ("find", "look keys up in a kovra::rbtree",
     ["find", "contains", "floor", "upper_bound", "lower_bound", "equal_range", "count"], []),
    ("find_many", "look many keys up in a kovra::rbtree at once, their misses overlapped",
     ["find_many", "floor_many", "lower_bound_many", "upper_bound_many", "find_each",
      "floor_each", "lower_bound_each", "upper_bound_each"], []),
    ("nth", "order statistics and interval queries of an augmented kovra::rbtree",
     ["nth", "rank", "first_overlap", "for_each_overlap", "check_augmentation"], []),
    ("begin", "iterate over a kovra::rbtree and count its records",
     ["basic_iterator", "iterator", "const_iterator", "reverse_iterator",
      "const_reverse_iterator", "begin", "end", "cbegin", "cend", "rbegin", "rend", "crbegin",
      "crend", "iterator_to", "container_from_end_iterator", "empty", "size"], []),
    ("for_each", "visit every record of a kovra::rbtree",
     ["for_each", "for_each_backwards", "for_each_while", "for_each_backwards_while"],
     ["Visits and their stop rule"]),
    ("c_root", "a kovra::rbtree seen by the C interface: its root record and record mapping",
     ["node_of", "record_of", "key_offset", "c_root", "c_read_root", "keeps_ends"], []),
]

# The member types and constants, which the overview holds.
CXX_OVERVIEW_MEMBERS = ["value_type", "key_type", "key_compare", "reference", "const_reference",
                        "pointer", "const_pointer", "size_type", "difference_type",
                        "dups_allowed", "counts_size", "safe_hooks", "computed_key",
                        "augmentation", "augmented"]

# The sections of the header's opening comment ("---- Title ----") that
# are not the overview's: their pages.  "Title" quoted in a comment on
# another page names that page.
CXX_OVERVIEW_SECTIONS = ["Template parameters", "Layouts", "The caller's obligations", "Exceptions",
                         "The header's parts", "Threads"]
CXX_HOOK_PAGE = "kovra::safe_hook"
CXX_SECTION_PAGE = {"Safe hooks": CXX_HOOK_PAGE}
for _first, _summary, _members, _sections in CXX_GROUPS:
    CXX_SECTION_PAGE.update({s: f"kovra::rbtree::{_first}" for s in _sections})

CXX_OVERVIEW = "kovra_redblack.hpp"

BANNER = re.compile(r"^-+ (.*?) -+$")


def cxx_opening(src):
    """The header's opening comment: [(section title or None, lines)]."""
    lines = []
    for line in src.split("\n"):
        if line.startswith("// SPDX-License-Identifier:"):
            continue
        if not line.startswith("//"):
            break
        lines.append(re.sub(r"^// ?", "", line).rstrip())
    if lines and re.match(r"^kovra_redblack\.hpp - ", lines[0]):
        lines = lines[1:]
    sections = [(None, [])]
    for line in lines:
        m = BANNER.match(line)
        if m:
            sections.append((m.group(1), []))
        else:
            sections[-1][1].append(line)
    out = []
    for title, body in sections:
        while body and not body[0]:
            body.pop(0)
        while body and not body[-1]:
            body.pop()
        # A paragraph that opens with its section's title ("Safe hooks.  A
        # ...") needs the heading only once.
        if title and body:
            m = re.match(r"^%s[.:]\s+" % re.escape(title), body[0])
            if m:
                body[0] = body[0][m.end():]
                # A sentence starts with a capital, unless with a name.
                if re.match(r"^[a-z]+\b(?![(_])", body[0]):
                    body[0] = body[0][:1].upper() + body[0][1:]
        out.append((title, body))
    known = set(CXX_OVERVIEW_SECTIONS) | set(CXX_SECTION_PAGE)
    unknown = [t for t, _ in out if t and t not in known]
    if unknown:
        sys.exit(f"mkman: the section {unknown[0]!r} of kovra_redblack.hpp's opening comment is "
                 "on no page: name it in CXX_OVERVIEW_SECTIONS or CXX_GROUPS of mkman.py")
    return out


def section_page(title):
    return CXX_OVERVIEW if title in CXX_OVERVIEW_SECTIONS else CXX_SECTION_PAGE[title]


def cross_references(page):
    """A function for render_block that points a quoted section title
    ("Layouts" above) at the page that holds it where that is another."""
    titles = sorted(set(CXX_OVERVIEW_SECTIONS) | set(CXX_SECTION_PAGE), key=len, reverse=True)
    pattern = re.compile(r'"(%s)"(?:\s+(?:above|below|in\s+kovra_redblack\.hpp\b))?' % "|".join(
        r"\s+".join(map(re.escape, t.split())) for t in titles))

    def fix(text):
        def one(m):
            title = " ".join(m.group(1).split())
            where = section_page(title)
            if where != page:
                return f'"{title}" in {where}(3)'
            # The sections come before the members on their page.
            return re.sub(r"\s+in\s+kovra_redblack\.hpp$", " above", m.group(0))
        return pattern.sub(one, text)
    return fix


def term_list(run, fix):
    """Indented "  TERM   text" lines (the template parameters) as a tag
    list, or None when the run is not such a list."""
    first = re.match(r"^  (\w+)( {2,})\S", run[0])
    if not first:
        return None
    column = len(first.group(0)) - 1
    items = []
    for line in run:
        m = re.match(r"^  (\w+) {2,}", line)
        if m and len(m.group(0)) == column:
            items.append([m.group(1), [line[column:]]])
        elif line[:column].strip() or not items:
            return None
        else:
            items[-1][1].append(line[column:])
    out = [".Bl -tag -width Compare"]
    for term, text in items:
        out += [f".It Fa {term}", sentences(fix(" ".join(l.strip() for l in text)))]
    out.append(".El")
    return out


def cxx_block(lines, page):
    """Comment lines of the face to mdoc, as render_block, with quoted
    section titles pointed at their pages and the template parameters'
    layout as a tag list."""
    fix = cross_references(page)
    out = []
    run = []
    for line in lines + [""]:
        if line.startswith("  ") and line.strip():
            run.append(line)
            continue
        if run:
            terms = term_list(run, fix)
            if terms:
                out.append(("raw", terms))
            else:
                out.append(("lines", run))
            run = []
        out.append(("lines", [line]))
    # Whole runs of plain lines go through render_block together, so that
    # its paragraphs and displays stay as they were.
    rendered = []
    pending = []
    for kind, x in out:
        if kind == "lines":
            pending += x
            continue
        if pending:
            rendered.append(render_block(join_text(pending, fix)))
            pending = []
        rendered.append("\n".join(x))
    if pending:
        rendered.append(render_block(join_text(pending, fix)))
    return "\n".join(r for r in rendered if r)


def join_text(lines, fix):
    """The filled runs of comment lines each as one line, with fix applied
    to the joined text, so that a title split over two lines is found."""
    out = []
    run = []
    for line in lines + [""]:
        if line.strip() and not line.startswith("  "):
            run.append(line)
            continue
        if run:
            out.append(fix(" ".join(run)))
            run = []
        out.append(line)
    return out[:-1]


def member_name(stmt):
    """The name a public member declares: a type, a constant, a nested
    class or a function."""
    code = " ".join(strip_cxx_comments(stmt).split())
    m = re.match(r"^using (\w+) =", code) or re.match(r"^static constexpr \w+ (\w+)\b", code) \
        or re.match(r"^(?:template <[^>]*> )?class (\w+)", code)
    if m:
        return m.group(1)
    return defined_name(stmt)


def cxx_assign(public):
    """Each public member statement's page: {page: [statements]}, checking
    that every member is on exactly one page."""
    where = {}
    for first, _, members, _ in CXX_GROUPS:
        for name in members:
            where.setdefault(name, []).append(f"kovra::rbtree::{first}")
    for name in CXX_OVERVIEW_MEMBERS:
        where.setdefault(name, []).append(CXX_OVERVIEW)
    twice = sorted(n for n, p in where.items() if len(p) > 1)
    if twice:
        sys.exit(f"mkman: the member {twice[0]} of kovra::rbtree is on more than one page "
                 f"({', '.join(where[twice[0]])}): keep it in one group of CXX_GROUPS "
                 "or CXX_OVERVIEW_MEMBERS of mkman.py")
    pages = {}
    declared = set()
    missing = []
    for stmt in public:
        name = member_name(stmt)
        if not name or name not in where:
            if (name or signature(stmt)) not in missing:
                missing.append(name or signature(stmt))
            continue
        declared.add(name)
        pages.setdefault(where[name][0], []).append(stmt)
    if missing:
        sys.exit(f"mkman: public members of kovra::rbtree on no page: {', '.join(missing)}; "
                 "add each to a group of CXX_GROUPS (or to CXX_OVERVIEW_MEMBERS) in mkman.py")
    stale = sorted(set(where) - declared)
    if stale:
        sys.exit(f"mkman: kovra::rbtree declares no public member {stale[0]}, which mkman.py "
                 "puts on a page")
    return pages


def member_groups(members, pick):
    """The public members for which pick(stmt) holds, grouped as the
    header groups them: [banner of the header's part, comment lines,
    [statements]]."""
    groups = []
    banner = None
    previous = None
    for access, comment, b, stmt, blank in members:
        banner = b or banner
        if access != "public" or not pick(stmt):
            previous = None
            continue
        if comment or b or blank or previous is None:
            groups.append([banner, comment, []])
        groups[-1][2].append(stmt)
        previous = stmt
    return groups


def render_members(groups, calls, iterator, page):
    out = []
    # The header's banner heads a page whose members are all in its part;
    # a page that gathers members of several parts is its own heading.
    banners = {banner for banner, _, _ in groups}
    heading = banners.pop() if len(banners) == 1 else None
    if heading:
        # The sections that a banner points to are above it on its page.
        heading = re.sub(r'\s*\(see "[^"]*" above\)', "", heading)
        out.append(f".Ss {escape(heading[:1].upper() + heading[1:])}")
    for banner, comment, stmts in groups:
        out.append(".Pp")
        out += display("\n".join(signature(s) for s in stmts))
        text = comment
        if not text and "class basic_iterator" in stmts[0]:
            text = [re.sub(r"^\s*// ?", "", l) for l in iterator.split("\n")
                    if l.strip().startswith("//")]
        if text:
            out.append(cxx_block(text, page))
        called = set()
        if "class basic_iterator" in stmts[0]:
            called = set(re.findall(r"\bkovra_redblack_(?:find_next|find_prev)\b", iterator))
        else:
            for s in stmts:
                name = defined_name(s)
                # A deleted or defaulted member calls nothing, whatever its
                # overloads of the same name do.
                if name and "{" in strip_cxx_comments(s):
                    called |= calls.get(name, set())
        if called:
            out.append("C calls: " + ", ".join(sorted(called)) + ".")
    return out


def face_rows():
    """The face's rows of the table of checks, each with the page of the
    member that makes it."""
    out = []
    for row in check_table() or []:
        function = row[1]
        if not function.startswith("kovra::"):
            continue
        m = re.match(r"^kovra::rbtree::(operator[^:\s]+|~?\w+)", function)
        if m:
            page = None
            for first, _, members, _ in CXX_GROUPS:
                if m.group(1) in members:
                    page = f"kovra::rbtree::{first}"
        elif function.startswith(CXX_HOOK_PAGE + "::"):
            page = CXX_HOOK_PAGE
        else:
            page = None
        if page is None:
            sys.exit(f"mkman: the check {row[0]} names {function}, a member on no page")
        out.append(row + (page,))
    return out


def face_checks(page=None):
    """DIAGNOSTICS: the face's rows of the table of checks, by line; on a
    member's page, those of its members."""
    face = [r for r in face_rows() if page is None or r[5] == page]
    if not face:
        return []
    out = [".Sh DIAGNOSTICS",
           "A failed check ends the process in every build, through the C library's",
           "assertion routine, as the library's own checks do: see Failures in",
           ".Xr kovra_redblack 3 .",
           ("The face's checks" if page is None else "The checks of the members here") +
           ", by their line, with the member that makes them and the",
           "expression that the diagnostic prints:", ".Bl -tag -width Ds"]
    for _, function, line, expression, catches, _ in sorted(face, key=lambda r: int(r[2])):
        out.append(f".It Sy {line} Fn {escape(function)}")
        out.append(f".Dl {escape(expression)}")
        out.append(sentences(f"Catches {catches.rstrip('.')}."))
    out.append(".El")
    return out


def class_head(src):
    head = re.search(r"^(template <[^;{]*?)\nclass rbtree\b", src, re.M)
    if not head:
        sys.exit("mkman: kovra_redblack.hpp declares no class template rbtree")
    return [".Bd -literal", escape(head.group(1)), "class kovra::rbtree;", ".Ed"]


def page_names(first, members):
    """The names on a member page: the first member's, then every other
    member named by an identifier, once each."""
    names = [first]
    for name in members:
        if re.match(r"^\w+$", name) and name not in names:
            names.append(name)
    return [f"kovra::rbtree::{n}" for n in names]


def cxx_pages():
    src = (LIBDIR / "kovra_redblack.hpp").read_text()
    iterator_src = (LIBDIR / FACE_ITERATOR).read_text()
    opening = cxx_opening(src)
    members = cxx_members(class_body(src, "rbtree"))
    calls = cxx_calls(members)
    # The nested iterator, defined in its own part.
    m = re.search(r"^class rbtree<[^{;]*>::basic_iterator\s*\{", iterator_src, re.M)
    if not m:
        sys.exit(f"mkman: {FACE_ITERATOR} defines no rbtree<...>::basic_iterator")
    iterator = iterator_src[m.end():closing_brace(iterator_src, m.end() - 1)]
    public = [s for a, _, _, s, _ in members if a == "public"]
    placed = cxx_assign(public)

    def on(page):
        ids = {id(s) for s in placed.get(page, [])}
        return member_groups(members, lambda s: id(s) in ids)

    def sections_of(page):
        out = []
        for title, body in opening:
            if title and section_page(title) == page and body:
                out += [f".Ss {escape(title)}", cxx_block(body, page)]
        return out

    result = {}
    member_pages = []
    for first, summary, names, _ in CXX_GROUPS:
        page = f"kovra::rbtree::{first}"
        member_pages.append(page)
        out = prologue(page.upper(), page_names(first, names), summary)
        out += [".Sh SYNOPSIS", ".In kovra_redblack.hpp"] + class_head(src)
        out.append(".Sh DESCRIPTION")
        out.append(f"Members of the class template")
        out.append(".Vt kovra::rbtree ;")
        out.append("its parameters, layouts and rules are in")
        out.append(f".Xr {CXX_OVERVIEW} 3 .")
        out.append("With each member, the library's C functions that it calls, directly")
        out.append("or through the class's private members.")
        out += sections_of(page)
        groups = on(page)
        out += render_members(groups, calls, iterator, page)
        out += face_checks(page)
        c_pages = sorted({c for s in placed[page] for c in calls.get(defined_name(s) or "", ())})
        if any("class basic_iterator" in s for s in placed[page]):
            c_pages = sorted(set(c_pages) | set(re.findall(
                r"\bkovra_redblack_(?:find_next|find_prev)\b", iterator)))
        out += see_also(sorted({CXX_OVERVIEW, "kovra_redblack", "kovra_redblack_misuse"} |
                               set(c_pages)))
        result[f"{page}.3"] = page_text(out)
        for name in page_names(first, names)[1:]:
            result[f"{name}.3"] = Link(f"{page}.3")

    # The safe hook: its section of the opening comment and its class.
    hooks_src = (LIBDIR / "kovra_redblack_hooks.hpp").read_text()
    m = re.search(r"((?:^//[^\n]*\n)*)^class safe_hook\b(?!;)", hooks_src, re.M)
    if not m:
        sys.exit("mkman: kovra_redblack_hooks.hpp declares no class safe_hook")
    hook_comment = [re.sub(r"^// ?", "", l) for l in m.group(1).rstrip("\n").split("\n") if l]
    hook_members = cxx_members(class_body(hooks_src, "safe_hook"))
    hook_names = []
    for access, _, _, stmt, _ in hook_members:
        name = defined_name(stmt)
        if access == "public" and name and re.match(r"^[a-z]\w*$", name) and \
                name not in ("safe_hook", "operator") and name not in hook_names:
            hook_names.append(name)
    out = prologue(CXX_HOOK_PAGE.upper(), [CXX_HOOK_PAGE],
                   "a node header that knows whether it is linked")
    out += [".Sh SYNOPSIS", ".In kovra_redblack.hpp", ".Bd -literal", "class kovra::safe_hook;",
            ".Ed", ".Sh DESCRIPTION"]
    out += sections_of(CXX_HOOK_PAGE)
    out += [".Ss The class", cxx_block(hook_comment, CXX_HOOK_PAGE)]
    for access, comment, _, stmt, _ in hook_members:
        if access != "public":
            continue
        out += display(signature(stmt))
        if comment:
            out.append(cxx_block(comment, CXX_HOOK_PAGE))
    out += face_checks(CXX_HOOK_PAGE)
    out += see_also(sorted([CXX_OVERVIEW, "kovra::rbtree::insert", "kovra::rbtree::erase",
                            "kovra_redblack_misuse"]))
    result[f"{CXX_HOOK_PAGE}.3"] = page_text(out)

    # The overview.
    out = prologue("KOVRA_REDBLACK.HPP", [CXX_OVERVIEW], "typed C++17 face of libkovra-redblack")
    out += [".Sh SYNOPSIS", ".In kovra_redblack.hpp"] + class_head(src)
    out.append(".Sh DESCRIPTION")
    for title, body in opening:
        if title is None:
            out.append(cxx_block(body, CXX_OVERVIEW))
        elif section_page(title) == CXX_OVERVIEW:
            out += [f".Ss {escape(title)}", cxx_block(body, CXX_OVERVIEW)]
    out.append(".Ss Member types and constants")
    out += render_members(on(CXX_OVERVIEW), calls, iterator, CXX_OVERVIEW)[1:]
    out += porting_section()
    out.append(".Sh MEMBERS")
    out.append("Every public member of")
    out.append(".Vt kovra::rbtree ,")
    out.append("and the page that holds it:")
    out.append(".Bl -tag -width Ds")
    for first, summary, names, _ in CXX_GROUPS:
        out.append(f".It Xr kovra::rbtree::{first} 3")
        out.append(sentences(summary[:1].upper() + summary[1:] + "."))
    out.append(f".It Xr {CXX_HOOK_PAGE} 3")
    out.append(sentences("The node header that knows whether it is linked: " +
                         ", ".join(hook_names) + "."))
    out.append(".El")
    out.append(".Pp")
    out.append("By name:")
    index = sorted([(n, f".Xr kovra::rbtree::{first} 3") for first, _, names, _ in CXX_GROUPS
                    for n in names] + [(n, "Member types and constants, above")
                                       for n in CXX_OVERVIEW_MEMBERS],
                   key=lambda x: x[0].lstrip("~"))
    out.append(".Bl -tag -width container_from_end_iterator -compact")
    for name, where in index:
        out += [f".It {escape(name)}", where]
    out.append(".El")
    out += face_checks()
    out += see_also(sorted(["kovra_redblack", "kovra_redblack_misuse"] + member_pages +
                           [CXX_HOOK_PAGE]))
    result[f"{CXX_OVERVIEW}.3"] = page_text(out)
    return result


# ---- porting: written here, since no header compares the face with
# other trees ------------------------------------------------------------

PORTING = """\
What a caller of another tree has to know first, whichever tree that is.
Each point holds for every tree type; the table below says, for each peer,
what stays the same, what has another name and what differs."""

# (term, text): what differs from every peer, stated once.
PORTING_POINTS = [
    ("Defaults",
     "kovra::rbtree<T, Node, Key> takes unique keys (kovra::unique_keys), plain "
     "kovra_redblack_node_t headers, which nothing checks, and kovra::linear_size, under "
     "which size() counts the records, O(n).  Boost.Intrusive's set defaults to a "
     "constant-time size and safe-mode hooks: the same choice here is "
     "kovra::constant_time_size as the sixth argument and a kovra::safe_hook member as "
     "Node, with kovra::allow_dups as the fifth for a multiset."),
    ("Moves and swaps",
     "O(n) for n records (a move assignment adds the records it lets go), where a move "
     "construction or a swap of a Boost.Intrusive tree or a std::multiset is O(1).  The "
     "sentinel lives in the tree object, and every leaf of the tree links to it, so a "
     "move or swap relinks every leaf to the sentinel of the tree object that takes the "
     "records.  That is a fixed cost of the design, which makes every descent and "
     "deletion end at one shared node instead of testing for NULL.  Trees that move often "
     "(a std::vector of trees that grows, a tree returned by value) are better held by "
     "pointer."),
    ("Iterators across a move or swap",
     "An iterator to a record follows the record: afterwards it steps through the tree "
     "that took the record, up to and from that tree's end().  end() is the sentinel of "
     "its tree object and stays with it, the end of the tree left behind (empty after a "
     "move away from it), never of the tree that took the records.  A std::multiset's "
     "swap may invalidate its end() iterators."),
    ("Equal keys and hints",
     "With kovra::allow_dups, insert() puts a record after its equals, in arrival order, "
     "as std::multiset and Boost.Intrusive's multiset do; insert_newest_first() puts it "
     "before them, the order of the C interface's kovra_redblack_add.  insert(hint, "
     "record) places a record where std::multiset would, with no descent where the key "
     "belongs at the hint.  find() gives any record of a run of equal keys, where "
     "Boost.Intrusive's find and libstdc++'s std::multiset::find give the first: "
     "lower_bound() gives the first here."),
    ("Erasing",
     "erase(record) removes that record alone, even where others hold an equal key, and "
     "returns false for a record in no tree; erase(key) removes every record with an "
     "equivalent key and returns the count; erase(iterator) removes one and returns the "
     "next.  Boost.Intrusive's erase(value) takes the value as its key (the default "
     "key_of_value is the value itself) and so removes every equivalent element: a "
     "ported erase(x) that meant \"every element equal to x\" is erase(x.key) here, and "
     "erase(probe) with a probe record that is not in the tree removes nothing."),
    ("noexcept",
     "Operations are noexcept exactly when the comparator (and, for visits and "
     "disposers, the callback) cannot throw.  A throwing comparator during an insertion "
     "of any kind, a lookup, count, erase(key), insert_check or insert_commit leaves the "
     "tree as it was (strong guarantee); a merge keeps both trees valid, with every "
     "record in one of them, and the other members state their own guarantee "
     "(\"Exceptions\" in kovra_redblack.hpp)."),
    ("What the C interface adds",
     "One tree serves C and C++ in any mix: c_root() hands the root record to the C "
     "calls of kovra_redblack(3), and records linked by either are in one tree.  Misuse "
     "that the loops can see (a record of another tree, a linked record inserted, a "
     "damaged tree) ends the process in every build, NDEBUG or not, with the check's "
     "named row in the diagnostic (DIAGNOSTICS below, kovra_redblack_misuse(3)); "
     "kovra_redblack_check of kovra_redblack_util(3) validates a whole tree.  Nothing "
     "allocates, and C callers share one copy of the algorithms in the library.  What "
     "each operation costs against these peers is in the source tree's "
     "bench/results.md."),
]

# (peer, what is the same, what is named differently, what differs).
PORTING_PEERS = [
    ("Boost.Intrusive (boost::intrusive::set, multiset, rbtree)",
     "Records linked through a hook member, owned by the caller; a tree that is not "
     "copied; the names insert_check and insert_commit, erase_and_dispose, "
     "clear_and_dispose, iterator_to, container_from_end_iterator, push_back, push_front, "
     "replace_node, merge, and the lookups find, count, lower_bound, upper_bound and "
     "equal_range; iterators to records keep them across a swap.",
     "member_hook<T, set_member_hook<>, &T::hook> is the Node argument &T::hook, and a "
     "base hook (the record deriving from set_base_hook<>) is kovra::base_hook<Tag> or "
     "kovra::safe_base_hook<Tag>, named as &kovra::base_hook<Tag>::hook; a key_of_value "
     "that reads a member is the Key argument &T::key, and one that computes the key is "
     "kovra::key_from<F>; constant_time_size<true> is "
     "kovra::constant_time_size; set or multiset (insert_unique or insert_equal of "
     "rbtree) is kovra::unique_keys or kovra::allow_dups; link_mode<safe_link> is "
     "kovra::safe_hook; replace_node(iterator, value) is replace_node(old, with), on "
     "records; insert(value) that returns a pair is insert_unique(record), and insert() "
     "returns a bool; prev(upper_bound(k)) is floor(k).",
     "The defaults: Boost's constant-time size and safe-mode hooks against linear size "
     "and plain headers here.  Moves and swaps: O(1) there, where only the header's own "
     "links change and leaves hold null; O(n) here.  erase(value) removes every "
     "equivalent element there, erase(record) that record here.  Safe-mode checks are "
     "assertions there, gone under NDEBUG; the checks here end the process in every "
     "build.  A throwing comparator: the guarantees there are per member; here, the "
     "noexcept rule above."),
    ("std::multiset and std::set",
     "A strict weak ordering Compare, std::less<> by default here, with heterogeneous "
     "lookups through a transparent one; find, contains, count, lower_bound, upper_bound "
     "and equal_range; erase(key) returns the count and erase(iterator) the next; equal "
     "keys in arrival order; a hinted insert places a record as std::multiset does; "
     "iterators to elements keep them across a swap.",
     "std::multiset<T, Compare> is kovra::rbtree<T, &T::hook, &T::key, Compare, "
     "kovra::allow_dups> and std::set the default kovra::unique_keys; extract(it) is "
     "erase(it) or erase(record), after which the record is the caller's as it always "
     "was; insert(value) that returns a pair is insert_unique(record), and insert(record) "
     "returns a bool; prev(upper_bound(k)) is floor(k).",
     "The tree links records that the caller owns and keeps alive: it allocates, copies "
     "and frees nothing, has no allocator, and is not copied.  size() is O(n) by "
     "default.  Moves and swaps are O(n), against O(1).  An end() stays with its tree "
     "object, where a std::multiset's swap may invalidate it.  Nothing allocates, so only "
     "the comparator and the callbacks can throw (the noexcept rule above), where a "
     "std::multiset's insert may also throw std::bad_alloc."),
    ("BSD sys/tree.h (RB_HEAD, RB_ENTRY, RB_GENERATE; libbsd)",
     "An intrusive red-black tree with parent links, the entry inside the record, no "
     "allocation, unique keys, stepping to the next and previous element, and a safe "
     "loop for removing while stepping.",
     "RB_HEAD is the tree object (in C, a kovra_redblack_root_t); RB_ENTRY is the Node "
     "member, a kovra_redblack_node_t; RB_GENERATE's type, field and comparison are the "
     "class template's arguments; RB_INSERT, which returns the element already there or "
     "NULL, is insert_unique(record) (or insert(record), a bool); RB_REMOVE is "
     "erase(record); RB_FIND is find; RB_NFIND is lower_bound; RB_MIN and RB_MAX are "
     "begin() and prev(end()); RB_NEXT and RB_PREV are ++ and --; RB_FOREACH, "
     "RB_FOREACH_SAFE and RB_FOREACH_REVERSE are a range for, the erase(it) loop and the "
     "reverse iterators (in C, KOVRA_REDBLACK_FOREACH and its kin).",
     "RB_GENERATE's comparison takes two elements, so a lookup builds a dummy element; "
     "here the comparator takes keys, and with a transparent one any key-like value.  "
     "The head is one pointer and the leaves NULL, so a head is copied in O(1); here a "
     "move is O(n) and a C root copied by value is misuse.  No equal keys, no size, no "
     "bounds but RB_NFIND, and no checks: misuse there corrupts the tree silently."),
    ("Linux kernel rbtree (struct rb_node, struct rb_root)",
     "An intrusive red-black tree with the node inside the record (rb_entry, as "
     "container_of, is done by the face and by KOVRA_REDBLACK_CONTAINER_OF in C), "
     "stepping with rb_first, rb_last, rb_next and rb_prev, rb_replace_node, and, with "
     "rb_root_cached, the first record kept (here the first and the last).",
     "struct rb_node is kovra_redblack_node_t; struct rb_root is the tree object "
     "(c_root() for C calls); a descent written by hand followed by rb_link_node and "
     "rb_insert_color is insert(record); rb_erase is erase(record); rb_first and rb_last "
     "are begin() and prev(end()); rb_next and rb_prev are ++ and --; rb_replace_node is "
     "replace_node; RB_EMPTY_ROOT is empty(); RB_CLEAR_NODE and RB_EMPTY_NODE are what "
     "kovra::safe_hook keeps.",
     "The kernel's tree never sees a key: each caller writes the descent, and with it "
     "the rules for equal keys and bounds.  Here the tree descends with the comparator, "
     "so equal keys, hints and bounds follow one rule.  The root is one pointer with "
     "NULL leaves, copied in O(1); here a move is O(n).  No size and no checks there."),
    ("GLib GTree",
     "An ordered tree with a comparison function, lookups, lower and upper bounds "
     "(g_tree_lower_bound, g_tree_upper_bound), stepping between nodes "
     "(g_tree_node_first, g_tree_node_next, g_tree_node_previous) and a visit of every "
     "element.",
     "g_tree_new and g_tree_new_full are the constructors, with a Compare object for the "
     "GCompareDataFunc; g_tree_insert is insert or insert_unique, and g_tree_replace "
     "replace_node; g_tree_remove is erase(key), or erase_and_dispose(key, fn) for the "
     "destroy functions, and g_tree_steal erase(key); g_tree_lookup is find; "
     "g_tree_nnodes is size(); g_tree_destroy is clear_and_dispose(fn); g_tree_foreach "
     "is for_each_while, whose callback returns true to go on, where g_tree_foreach's "
     "returns TRUE to stop: the opposite sense.",
     "GTree allocates a node for each key and value pair and stores untyped pointers; "
     "here the records are linked where they are and the types are checked when "
     "compiling.  Unique keys only, and g_tree_insert of a key that is there replaces "
     "the value.  A GTree is reference-counted and handled by pointer, so passing it on "
     "copies a pointer; a tree here is an object, whose move is O(n).  g_tree_nnodes is "
     "O(1), as size() is only with kovra::constant_time_size."),
]


def porting_section():
    out = [".Sh PORTING FROM OTHER TREES", sentences(PORTING), ".Bl -tag -width Ds"]
    for term, text in PORTING_POINTS:
        out += [f".It {escape(term)}", sentences(text)]
    out += [".El", ".Ss Peer by peer", ".Bl -tag -width Ds"]
    for peer, same, named, differs in PORTING_PEERS:
        out.append(f".It {escape(peer)}")
        for i, (label, text) in enumerate((("Same", same), ("Named differently", named),
                                           ("Differs", differs))):
            out += ([".Pp"] if i else []) + [f"{label}:", sentences(text)]
    out.append(".El")
    return out


# ---- augmented trees ---------------------------------------------------

AUGMENT_PARTS = "kovra_redblack_hooks.hpp"


def comment_above(src, decl):
    """The // comment lines right above the line that starts with decl."""
    lines = src.split("\n")
    at = next((i for i, l in enumerate(lines) if l.startswith(decl)), None)
    if at is None:
        sys.exit(f"mkman: {AUGMENT_PARTS} has no {decl!r}")
    out = []
    i = at - 1
    while i >= 0 and lines[i].startswith("//"):
        out.insert(0, re.sub(r"^// ?", "", lines[i]).rstrip())
        i -= 1
    return out


def augment_page():
    """kovra_redblack_augment(3): the augmentation policy's contract and the
    two ready-made ones (kovra_redblack_hooks.hpp), the members of the class
    that need one and the refused root (kovra_redblack.hpp), the EXAMPLES of
    examples.CXX_EXAMPLES and the rows of those members."""
    parts = (LIBDIR / AUGMENT_PARTS).read_text()
    src = (LIBDIR / "kovra_redblack.hpp").read_text()
    contract = comment_above(parts, "struct no_augmentation")
    if contract and re.match(r"^-+ .* -+$", contract[0]):
        contract = contract[1:]
    out = prologue("KOVRA_REDBLACK_AUGMENT", ["kovra::subtree_size", "kovra::interval_max_hi",
                                              "kovra::no_augmentation"],
                   "augmented trees of the C++ face: order statistics, intervals, a user's own")
    out += [".Sh SYNOPSIS", ".In kovra_redblack.hpp", ".Bd -literal"]
    for decl in ("struct no_augmentation", "template <auto Member> struct subtree_size",
                 "template <auto Lo, auto Hi, auto MaxHi, class Less = std::less<>> struct"):
        line = next(l for l in parts.split("\n") if l.startswith(decl))
        out.append(escape(re.sub(r"\s*\{\}?;?$", "", line) + ";"))
    out += [".Ed", ".Sh DESCRIPTION"]
    out.append(render_block(contract))
    for decl, title in (("template <auto Member> struct subtree_size", "Order statistics"),
                        ("template <auto Lo, auto Hi, auto MaxHi", "Intervals")):
        out.append(f".Ss {title}")
        out.append(render_block(comment_above(parts, decl)))
    # The members that need an augmentation are a group of the face's
    # pages (CXX_GROUPS), with their checks; this page points at it.
    out += [".Sh MEMBERS",
            "The members that need an augmentation (nth, rank, first_overlap,",
            "for_each_overlap) and the validator check_augmentation are on",
            ".Xr kovra::rbtree::nth 3 ,",
            "with their checks.",
            "An augmented tree's non-const c_root() fails to compile",
            "(see", ".Xr kovra::rbtree::c_root 3 ) :",
            "the C calls that change a tree know nothing of its data and would leave it",
            "stale; c_read_root() serves the C calls that only read it."]
    out.append(".Sh EXAMPLES")
    for name, (intro, program, output) in examples.CXX_EXAMPLES.items():
        out.append(".Pp")
        out.append(sentences(intro))
        out += display(program.rstrip("\n"))
        out += [".Pp", "It prints:"]
        out += display(output.rstrip("\n"))
    out += see_also(["kovra::rbtree::nth", "kovra_redblack", "kovra_redblack.hpp"])
    return page_text(out)


# ---- misuse ------------------------------------------------------------

MISUSE = """\
The library sees only what a call's own loops pass through.  What they can
see in O(1) per step ends the process through a check (see Failures in
kovra_redblack(3)); a delete or a step given a record of another tree ends
before anything is written.  What the loops cannot see stays the caller's
obligation, and breaking it is not reported.  Nothing walks up to the root to
find out which tree a record is in, so a call never costs more than its
descent or climb, and no call loops forever, whatever state the records are
in."""

MISUSE_RULES = [
    "NULL where none is accepted (a root other than in kovra_redblack_root_init "
    "and kovra_redblack_root_delete, a node other than in the stepping functions, "
    "a comparator or a callback): a crash on the first access.",
    "A root that moved or was copied, or was never initialised: its links point "
    "at another sentinel; an uninitialised root holds garbage.",
    "Adding a record that is already in a tree: in this tree, a check when the "
    "descent meets the record, which it always does with unique keys; with equal "
    "keys allowed it may pass it by, and the tree is then damaged (see "
    "kovra_redblack_add(3)).  Another tree loses the record and its subtree.  "
    "kovra_redblack_node_init on a linked record loses its subtree too.",
    "Deleting a record of another tree: a check, or 0 for that tree's top node.  "
    "Deleting a record in no tree is fine: it returns 0.",
    "Deleting a record kept from a bulk release (a kovra_redblack_free callback "
    "that did not release it), or linked under a root that was re-initialised "
    "over a non-empty tree: such a record still holds its old links, to the other "
    "forgotten records and to the sentinel, which the re-initialised root has at "
    "the same address, and is not in no tree until kovra_redblack_node_init "
    "resets it.  Deleting it is misuse: it either ends in a check or unlinks it "
    "from the other forgotten records (1, or 0 for their old top); the live tree "
    "is never touched.  Where the callback released some of the forgotten "
    "records, their neighbours' links lead into freed memory.",
    "A header that did not come from kovra_redblack_node_init, from zeroed storage "
    "or from a finished kovra_redblack_delete (storage from malloc holds garbage "
    "links): kovra_redblack_delete and kovra_redblack_node_in_tree may follow or "
    "trust them.  kovra_redblack_add takes any header.",
    "Changing a key while its record is linked, or a comparator that disagrees "
    "with the one the tree was built with or is not a consistent ordering: the "
    "tree stays balanced but out of order, so lookups miss records that are there.",
    "A comparator that changes its own tree (adds or deletes records, or changes "
    "keys, while a call on that tree runs it): the calling descent goes on over "
    "links that no longer hold, and records are left where no lookup finds them.",
    "Freeing or reusing a record while it is linked: the tree keeps pointing into it.",
    "Stepping from a record of another tree: a check.  From a stale position after "
    "the tree was emptied: a check.  From a record deleted from a tree that still "
    "has records: NULL, so a loop that deletes its current record and then steps "
    "from it stops early (see Deleting while stepping in kovra_redblack(3)).",
    "A walk or dump callback that adds or deletes records: the visit goes on over "
    "the links as it reads them, possibly skipping or repeating records.  A walk "
    "callback that deletes and frees its own record: use after free, since the "
    "walk reads that record's right link after the callback returns (delete while "
    "stepping with KOVRA_REDBLACK_FOREACH_SAFE, or release everything with "
    "kovra_redblack_free).  A release callback that frees anything but its own "
    "record: use after free.",
    "A record with a C++ kovra::safe_hook that a C call leaves unlinked "
    "(kovra_redblack_delete, and a kovra_redblack_add that refuses it): the C "
    "state, links at the sentinel, reads as linked to the hook, so the C++ face's "
    "next insert of that record ends in a check.  Reset the hook with "
    "safe_hook::reset_unlinked() first.",
    "Using the root after kovra_redblack_free without initialising it again: reads "
    "of released records; kovra_redblack_root_delete reports it with a check.",
    "kovra_redblack_root_delete on a root that the current root_free cannot take "
    "back (the caller's own storage with the default pair): free of a pointer that "
    "malloc did not give, which glibc may or may not catch.",
    "A root_alloc that returns storage too small or misaligned for a root record.",
    "A key_offset or key_is_ptr that does not match the records: the comparator "
    "reads the wrong bytes.  A hand-written offset goes wrong where the target pads "
    "(a uint64_t key after the header lies 4 bytes past it on 32-bit ARM and MIPS), and "
    "kovra_redblack_root_init's uint8_t parameter cuts one past 255 to 8 bits: "
    "compute it with KOVRA_REDBLACK_KEY_OFFSET of kovra_redblack_util.h, which "
    "refuses an offset outside 0..255 at compile time, as "
    "KOVRA_REDBLACK_ROOT_INITIALIZER does.",
    "Unserialised writers (see Threads in kovra_redblack(3)): data races.",
    "In C++, size() of a tree with the default kovra::linear_size walks every "
    "record, O(n); kovra::constant_time_size keeps a count for an O(1) size().",
]


def markdown(text):
    """The little markdown of a generated document: headings, paragraphs,
    indented code and pipe tables, as mdoc."""
    def inline(s):
        s = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", s)
        return s.replace("`", "").replace("**", "")

    out = []
    para = []
    table = []
    code = []

    def flush():
        nonlocal para, table, code
        if code:
            out.extend(display("\n".join(code)))
        if para:
            out.append(sentences(inline(" ".join(para))))
            out.append(".Pp")
        if table:
            rows = [[inline(c.strip().replace("\\|", "|"))
                     for c in re.split(r"(?<!\\)\|", r.strip()[1:-1])] for r in table]
            rows = [r for r in rows if not all(re.match(r"^:?-+:?$", c) for c in r)]
            head, rows = rows[0], rows[1:]
            out.append(".Bl -tag -width Ds")
            for r in rows:
                out.append(f".It {escape(r[0])}")
                rest = [f"{h[:1].upper()}{h[1:]}: {c}" if len(r) > 2 else c
                        for h, c in zip(head[1:], r[1:])]
                out.append(sentences(" ".join(x if x.endswith(".") else x + "." for x in rest)))
            out.append(".El")
        para, table, code = [], [], []

    for line in text.split("\n"):
        if line.startswith("    ") and not para and not table:
            code.append(line[4:])
            continue
        if code:
            flush()
        if line.startswith("<!--") or line.startswith("# "):
            continue
        if line.startswith("#"):
            flush()
            if out and out[-1] == ".Pp":
                out.pop()
            out.append(f".Ss {escape(inline(line.lstrip('#').strip()))}")
            continue
        if line.startswith("|"):
            if para:
                flush()
            table.append(line)
            continue
        if not line.strip():
            flush()
            continue
        if table:
            flush()
        para.append(line)
    flush()
    while out and out[-1] == ".Pp":
        out.pop()
    return out


def misuse_page():
    out = prologue("KOVRA_REDBLACK_MISUSE", ["kovra_redblack_misuse"],
                   "what breaking libkovra-redblack's rules does")
    out += [".Sh DESCRIPTION", sentences(MISUSE)]
    table = TOP / "docs/misuse-table.md"
    if table.exists():
        out.append(".Ss What each mistake does")
        out += markdown(table.read_text())
    out.append(".Ss The rules")
    out.append(".Bl -bullet")
    for rule in MISUSE_RULES:
        out += [".It", sentences(rule)]
    out.append(".El")
    out += see_also(["kovra_redblack", "kovra_redblack.hpp"])
    return page_text(out)


def pages():
    src, functions, sections = read_header()
    names = {f.name for f in functions}
    missing = sorted(n for n in names if n not in SUMMARY and not any(
        f.name == n and f.follows for f in functions))
    if missing:
        sys.exit(f"mkman: no summary line for {', '.join(missing)}")
    result = {}
    mains = [f for f in functions if not f.follows]
    for main in mains:
        followers = [f for f in functions if f.follows == main.name]
        result[f"{main.name}.3"] = function_page(main, followers)
        for f in followers:
            # A link, which man and mandoc follow and packaging keeps.
            result[f"{f.name}.3"] = Link(f"{main.name}.3")
    others = ["kovra_redblack.hpp", "kovra_redblack_util", "kovra_redblack_version",
              "kovra_redblack_misuse"]
    result["kovra_redblack.3"] = overview_page(src, functions, sections,
                                               [f.name for f in functions] + others)
    result.update(cxx_pages())
    result["kovra_redblack_augment.3"] = augment_page()
    result.update(util_pages())
    result["kovra_redblack_version.3"] = version_page()
    result["kovra_redblack_misuse.3"] = misuse_page()
    # Every cross reference leads to a page that is generated here.
    for name, text in result.items():
        if isinstance(text, Link):
            continue
        for target in re.findall(r"\bXr (\S+) 3\b", text):
            if f"{target}.3" not in result:
                sys.exit(f"mkman: {name} refers to {target}(3), which is no page")
    return result


def write_examples(where):
    """The EXAMPLES as programs, NAME.c and the output NAME.out, for the
    test that builds and runs them."""
    where.mkdir(parents=True, exist_ok=True)
    # The C++ examples of kovra_redblack_augment(3), NAME.cpp.
    for name, (_, program, output) in examples.CXX_EXAMPLES.items():
        for path, text in ((where / f"{name}.cpp", examples.CXX_PRELUDE + program),
                           (where / f"{name}.out", output)):
            if not path.exists() or path.read_text() != text:
                path.write_text(text)
    for name in examples.EXAMPLES:
        for path, text in ((where / f"{name}.c", examples.program(name)),
                           (where / f"{name}.out", examples.EXAMPLES[name][2])):
            if text is None:
                if path.exists():
                    path.unlink()
            elif not path.exists() or path.read_text() != text:
                path.write_text(text)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="compare with the committed pages instead of writing them")
    ap.add_argument("--out", type=pathlib.Path, default=PAGES, help="where to write the pages")
    ap.add_argument("--examples", type=pathlib.Path, metavar="DIR",
                    help="write the EXAMPLES as C programs into DIR instead")
    opts = ap.parse_args()
    if opts.examples:
        return write_examples(opts.examples)
    wanted = pages()
    present = {p.name for p in opts.out.glob("*.3")} if opts.out.is_dir() else set()
    if opts.check:
        stale = sorted(n for n, text in wanted.items() if not current(opts.out / n, text))
        extra = sorted(present - set(wanted))
        if stale or extra:
            for n in stale:
                print(f"out of date: {n}")
            for n in extra:
                print(f"no longer generated: {n}")
            print("run docs/man/mkman.py and commit the pages")
            return 1
        print(f"{len(wanted)} pages up to date")
        return 0
    opts.out.mkdir(parents=True, exist_ok=True)
    for n in present - set(wanted):
        (opts.out / n).unlink()
    for n, text in wanted.items():
        path = opts.out / n
        if current(path, text):
            continue
        if path.is_symlink() or path.exists():
            path.unlink()
        if isinstance(text, Link):
            path.symlink_to(text)
        else:
            path.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
