#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the manual pages of libkovra-redblack from its public headers.

The contract comments in kovra_redblack.h are the one source of every
function's Requires, Effects, Returns, Complexity and Checks; the overview
kovra_redblack(3) takes the header's opening comment, the record and
callback comments, and every function's Checks; kovra_redblack.hpp(3) takes
the C++ header's opening comment.  The pages are committed in man3/ beside
this script, so that installing needs no Python; the test docs.man_current runs

    docs/man/mkman.py --check

and fails when a header changed without the pages being rewritten by

    docs/man/mkman.py

Only the one-line summaries (NAME) and the overview's sections on ownership
and failures are written here, since the headers hold no such text.
"""
import argparse
import os
import pathlib
import re
import sys
import textwrap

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
    "kovra_redblack_getnext": "find the record at or after a key",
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
            functions.append(Function(body, m.group("d"), section))
    return src, functions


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


def version():
    m = re.search(r"project\(kovra-redblack VERSION (\S+)", (TOP / "CMakeLists.txt").read_text())
    return m.group(1)


def prologue(title, names, summary):
    # .nh: identifiers are not to be broken at hyphenation points.
    out = [f".Dd {DATE}", f".Dt {title} 3", f".Os kovra-redblack {version()}", ".nh", ".Sh NAME"]
    for i, n in enumerate(names):
        out.append(f".Nm {n}" + (" ," if i + 1 < len(names) else ""))
    out.append(f".Nd {summary}")
    out.append(".Sh LIBRARY")
    out.append(f"libkovra-redblack {version()}")
    out.append(".Pq Fl lkovra-redblack")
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
    out.append(".Sh DESCRIPTION")
    if main.section and "(" in main.section:
        # A section heading that says something of its functions.
        out.append(sentences(f"{main.section}."))
        out.append(".Pp")
    if main.prose:
        out.append(sentences(main.prose))
    if out[-1] == ".Pp":
        out.pop()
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
    out.append(".Sh SEE ALSO")
    out.append(".Xr kovra_redblack 3")
    return "\n".join(out) + "\n"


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


GENERAL = """\
Every root argument is a root record set up by kovra_redblack_root_init,
and every other pointer argument is valid and not NULL, except where a page
says otherwise: kovra_redblack_set_allocator takes NULL pointers,
kovra_redblack_root_init and kovra_redblack_root_delete a NULL root, the
stepping functions a NULL node, and the walks and the dump hand their
context pointer to the callback unread, so it may be NULL.
A truth-value argument is a uint8_t, and any non-zero value of it counts as
true.
Breaking a rule that no page lists under Checks is not detected."""

OWNERSHIP = """\
Records and their node headers always belong to the caller; the library
only rewrites the header fields of records that are in a tree or being
added or removed, and never allocates, copies or frees one.
A root record belongs to whoever supplied its storage; the library keeps no
pointer to any tree between calls.
The only memory the library obtains is a root record, through the allocator
pair's root_alloc when kovra_redblack_root_init is given NULL, and the only
memory it gives back is a root record, in kovra_redblack_root_delete,
through root_free.
After kovra_redblack_free has handed every record to the release callback,
the root record still names its former top node: initialise it again with
kovra_redblack_root_init before any other use, or abandon it."""

FAILURES = """\
There are no error codes and no log.
A misuse that the library detects calls the C library's assertion-failure
routine with the name of the function that detects it, the source path
"../../../../../../src/ui/lib/libkovra-redblack/redblack", the line and the
text of the failed expression, in every build, NDEBUG or not.
The routine prints one line on standard error and ends the process with
SIGABRT (exit status 134 in a shell), for example:"""

FAILURE_EXAMPLE = ("app: ../../../../../../src/ui/lib/libkovra-redblack/redblack:151: "
                   "kovra_redblack_root_delete: Assertion `root->root == &root->nil' failed.")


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


def overview_page(src, functions, pages):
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
    blocks = typedef_blocks(src)
    out.append(".Ss Records and callbacks")
    for i, (comment, decl) in enumerate(blocks):
        if i:
            out.append(".Pp")
        out.append(render_block(comment))
        out += display(decl)
    out.append(".Ss General rules")
    out.append(sentences(GENERAL))
    out.append(".Ss Ownership")
    out.append(sentences(OWNERSHIP))
    out.append(".Ss Failures")
    out.append(sentences(FAILURES))
    out += display(FAILURE_EXAMPLE)
    out.append(".Pp")
    out.append("What each function checks:")
    out.append(".Bl -tag -width Ds")
    for fn in functions:
        if fn.follows:
            continue
        out.append(f".It Fn {fn.name}")
        out.append(sentences(fn.items["Checks"]))
    out.append(".El")
    out.append(".Sh SEE ALSO")
    refs = sorted(pages + ["kovra_redblack.hpp"])
    for i, name in enumerate(refs):
        out.append(f".Xr {name} 3" + (" ," if i + 1 < len(refs) else ""))
    return "\n".join(out) + "\n"


def cxx_page():
    src = (LIBDIR / "kovra_redblack.hpp").read_text()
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
    out.append(".Sh SEE ALSO")
    out.append(".Xr kovra_redblack 3")
    return "\n".join(out) + "\n"


def pages():
    src, functions = read_header()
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
    result["kovra_redblack.3"] = overview_page(src, functions, [f.name for f in functions])
    result["kovra_redblack.hpp.3"] = cxx_page()
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="compare with the committed pages instead of writing them")
    ap.add_argument("--out", type=pathlib.Path, default=PAGES, help="where to write the pages")
    opts = ap.parse_args()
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
