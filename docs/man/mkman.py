#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the manual pages of libkovra-redblack from its public headers.

The contract comments in kovra_redblack.h are the one source of every
function's Requires, Effects, Returns, Complexity and Checks; the overview
kovra_redblack(3) takes the header's opening comment, the record and
callback comments, every function's Checks and, where the header exists,
the table of checks in kovra_redblack_checks.h.  kovra_redblack_util(3) and
kovra_redblack_version(3) take the comments of their headers, one link page
per name that the companion header defines, and kovra_redblack.hpp(3) the
C++ header's opening comment and the comments of the class's public
members, with the C calls that each member makes.  kovra_redblack_misuse(3)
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
stepping, ownership, threads and failures, and the rules of the misuse page.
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


def face_checks():
    """The face's rows of the table of checks, by line: those whose function
    is a member of the face (kovra::)."""
    rows = check_table() or []
    out = []
    face = [r for r in rows if r[1].startswith("kovra::")]
    if not face:
        return out
    out += [".Sh DIAGNOSTICS",
            "A failed check ends the process in every build, through the C library's",
            "assertion routine, as the library's own checks do: see Failures in",
            ".Xr kovra_redblack 3 .",
            "The face's checks, by their line, with the member that makes them and the",
            "expression that the diagnostic prints:", ".Bl -tag -width Ds"]
    for _, function, line, expression, catches in sorted(face, key=lambda r: int(r[2])):
        out.append(f".It Sy {line} Fn {escape(function)}")
        out.append(f".Dl {escape(expression)}")
        out.append(sentences(f"Catches {catches.rstrip('.')}."))
    out.append(".El")
    return out


def cxx_page():
    src = (LIBDIR / "kovra_redblack.hpp").read_text()
    iterator_src = (LIBDIR / FACE_ITERATOR).read_text()
    lines = []
    for line in src.split("\n"):
        if line.startswith("// SPDX-License-Identifier:"):
            continue
        if not line.startswith("//"):
            break
        lines.append(re.sub(r"^// ?", "", line).rstrip())
    if lines and re.match(r"^kovra_redblack\.hpp - ", lines[0]):
        lines = lines[1:]
    while lines and not lines[0]:
        lines.pop(0)
    out = prologue("KOVRA_REDBLACK.HPP", ["kovra_redblack.hpp"],
                   "typed C++17 face of libkovra-redblack")
    # The class template's head as the header declares it.
    head = re.search(r"^(template <[^;{]*?)\nclass rbtree\b", src, re.M)
    if not head:
        sys.exit("mkman: kovra_redblack.hpp declares no class template rbtree")
    out += [".Sh SYNOPSIS", ".In kovra_redblack.hpp", ".Bd -literal",
            escape(head.group(1)), "class kovra::rbtree;", ".Ed", ".Sh DESCRIPTION"]
    out.append(render_block(lines))
    members = cxx_members(class_body(src, "rbtree"))
    calls = cxx_calls(members)
    # The nested iterator, defined in its own part.
    m = re.search(r"^class rbtree<[^{;]*>::basic_iterator\s*\{", iterator_src, re.M)
    if not m:
        sys.exit(f"mkman: {FACE_ITERATOR} defines no rbtree<...>::basic_iterator")
    iterator = iterator_src[m.end():closing_brace(iterator_src, m.end() - 1)]
    out.append(".Sh MEMBERS")
    out.append("The public members of")
    out.append(".Vt kovra::rbtree ,")
    out.append("with the library's C functions that each one calls, directly or")
    out.append("through the class's private members.")
    groups = []
    for access, comment, banner, stmt, blank in members:
        if access != "public":
            continue
        if comment or banner or blank or not groups:
            groups.append([banner, comment, []])
        groups[-1][2].append(stmt)
    for banner, comment, stmts in groups:
        if banner:
            out.append(f".Ss {escape(banner[:1].upper() + banner[1:])}")
        else:
            out.append(".Pp")
        out += display("\n".join(signature(s) for s in stmts))
        text = comment
        if not text and "class basic_iterator" in stmts[0]:
            text = [re.sub(r"^\s*// ?", "", l) for l in iterator.split("\n")
                    if l.strip().startswith("//")]
        if text:
            out.append(render_block(text))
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
    out += face_checks()
    out += see_also(["kovra_redblack", "kovra_redblack_misuse"])
    return page_text(out)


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
    out.append(".Sh MEMBERS")
    members = cxx_members(class_body(src, "rbtree"))
    groups, keep = [], False
    for access, comment, banner, stmt, blank in members:
        if banner is not None:
            keep = banner.startswith("augmented trees")
        root = signature(stmt) == "root_t *c_root() noexcept;"
        if access != "public" or not (keep or root):
            continue
        if comment or not groups or groups[-1][2]:
            groups.append([comment, [], root])
        groups[-1][1].append(stmt)
    titled = False
    for comment, stmts, root in groups:
        if root:
            out.append(".Ss Mixing with the C calls")
        elif not titled:
            out.append(".Ss Queries and the validator")
            titled = True
        out.append(".Pp")
        out += display("\n".join(signature(st) for st in stmts))
        if comment:
            out.append(render_block(comment))
    out.append(".Sh EXAMPLES")
    for name, (intro, program, output) in examples.CXX_EXAMPLES.items():
        out.append(".Pp")
        out.append(sentences(intro))
        out += display(program.rstrip("\n"))
        out += [".Pp", "It prints:"]
        out += display(output.rstrip("\n"))
    rows = [r for r in (check_table() or []) if r[1] in (
        "kovra::rbtree::rank", "kovra::rbtree::nth", "kovra::rbtree::first_overlap",
        "kovra::rbtree::for_each_overlap")]
    if rows:
        out += [".Sh DIAGNOSTICS", "The checks of these members, by their line:", ".Bl -tag -width Ds"]
        for _, function, line, expression, catches in sorted(rows, key=lambda r: int(r[2])):
            out.append(f".It Sy {line} Fn {escape(function)}")
            out.append(f".Dl {escape(expression)}")
            out.append(sentences(f"Catches {catches.rstrip('.')}."))
        out.append(".El")
    out += see_also(["kovra_redblack", "kovra_redblack.hpp"])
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
    result["kovra_redblack.hpp.3"] = cxx_page()
    result["kovra_redblack_augment.3"] = augment_page()
    result.update(util_pages())
    result["kovra_redblack_version.3"] = version_page()
    result["kovra_redblack_misuse.3"] = misuse_page()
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
