#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fills the measured figures that the docs quote from the files that hold them.

A measured figure stands in one generated file: bench/results.md (written
by bench/run.sh) or bench/code-size.md (written by bench/code-size.sh).  A
doc that quotes some of them has a region

    <!-- generated: NAME -->
    ...
    <!-- end generated -->

whose text this script writes from those files; nothing between the
markers is edited by hand.  Both scripts run it after writing their file;

    bench/figures.py            rewrites every region
    bench/figures.py --check    fails, naming them, when a region is stale

and the test docs.figures_current runs the second.  Standard library only.
"""
import argparse
import pathlib
import re
import sys

TOP = pathlib.Path(__file__).resolve().parent.parent
RESULTS = TOP / "bench" / "results.md"
CODE_SIZE = TOP / "bench" / "code-size.md"
DOCS = [TOP / "README.md", TOP / "bench" / "README.md"]

REGION = re.compile(r"(<!-- generated: ([a-z0-9-]+) -->\n)(.*?)(<!-- end generated -->)", re.S)


class Stop(Exception):
    pass


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def read(path):
    try:
        return path.read_text()
    except OSError as e:
        raise Stop(f"{path.relative_to(TOP)}: {e.strerror}") from None


def results():
    """The run's header line and, per size, {operation: {peer: ns text}}."""
    text = read(RESULTS)
    m = re.search(r"^Produced by `([^`]+)` on (.+?) \((.+?), compiler (.+?)\)\.$", text, re.M)
    if not m:
        raise Stop(f"{RESULTS.relative_to(TOP)}: no 'Produced by' line")
    run = {"command": m.group(1), "machine": m.group(2), "date": m.group(3), "compiler": m.group(4)}
    sizes = {}
    size = None
    peers = None
    for line in text.splitlines():
        h = re.match(r"^## N = ([0-9,]+)$", line)
        if h:
            size, peers = h.group(1), None
            sizes[size] = {}
            continue
        if line.startswith("## "):
            size = None
            continue
        if size is None or not line.startswith("|") or line.startswith("|---"):
            continue
        row = cells(line)
        if peers is None:
            peers = row[1:]
            continue
        sizes[size][row[0]] = {p: c.split()[0] for p, c in zip(peers, row[1:])}
    return run, sizes


def code_size():
    """The producing line's tools and {program: (text bytes, calls)}."""
    text = read(CODE_SIZE)
    m = re.search(r"^Produced by `([^`]+)` \(([^)]*?), `", text, re.M)
    if not m:
        raise Stop(f"{CODE_SIZE.relative_to(TOP)}: no 'Produced by' line")
    rows = {}
    for line in text.splitlines():
        if line.startswith("|") and not line.startswith("|---"):
            row = cells(line)
            if row[1].isdigit():
                rows[row[0]] = int(row[1])
    for need in ("C++ face", "C calls", "empty program"):
        if need not in rows:
            raise Stop(f"{CODE_SIZE.relative_to(TOP)}: no row '{need}'")
    return m.group(1), m.group(2), rows


def ns(sizes, size, op, peer):
    try:
        return sizes[size][op][peer]
    except KeyError:
        raise Stop(f"{RESULTS.relative_to(TOP)}: no '{op}' of {peer} at N = {size}") from None


# What a user weighs to choose a binding: the lookups and insertions where
# the two differ, and the erase where they do not, in cache and out of it.
BINDING_OPS = ["find present", "floor", "insert random", "insert ascending", "erase random by node",
               "find present (batched)", "floor (batched)"]
BINDING_SIZES = ["1,000", "1,000,000"]
# Rows that a run made before they were measured lacks: shown as "–" until
# the next run, where any other missing figure stops the script.
NEWER_OPS = {"find present (batched)", "floor (batched)"}


def binding_times(link):
    run, sizes = results()
    head = "| ns per operation | " + " | ".join(
        f"C++ face, N = {s} | C calls, N = {s}" for s in BINDING_SIZES) + " |"
    out = [head, "|---|" + "---:|" * (2 * len(BINDING_SIZES))]
    for op in BINDING_OPS:
        if op in NEWER_OPS and all(op not in sizes.get(s, {}) for s in BINDING_SIZES):
            out.append(f"| {op} | " + " | ".join("– | –" for s in BINDING_SIZES) + " |")
            continue
        out.append(f"| {op} | " + " | ".join(
            f"{ns(sizes, s, op, 'kovra++')} | {ns(sizes, s, op, 'kovra')}" for s in BINDING_SIZES) + " |")
    date = run["date"].split()[0]
    out += ["", f"From the run in [`bench/results.md`]({link}) (`{run['command']}`, "
                f"{run['machine']}, {date}, compiler {run['compiler']}), which has every "
                f"operation and size against the other trees."]
    return "\n".join(out) + "\n"


def binding_code(link):
    command, tools, rows = code_size()
    return (f"A program that inserts records of one tree type, finds one and erases one has "
            f"{rows['C++ face']:,} bytes of text through the face against {rows['C calls']:,} "
            f"through the C calls, {rows['empty program']:,} of them the start-up code of any "
            f"program ([`bench/code-size.md`]({link}), from `{command}`, {tools}).\n")


GENERATORS = {
    "binding-times": lambda: binding_times("bench/results.md"),
    "binding-code": lambda: binding_code("bench/code-size.md"),
}


def fill(text, path, seen):
    def one(m):
        name = m.group(2)
        if name not in GENERATORS:
            raise Stop(f"{path.relative_to(TOP)}: unknown region '{name}'")
        seen.add(name)
        return m.group(1) + GENERATORS[name]() + m.group(4)
    return REGION.sub(one, text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--check", action="store_true", help="fail when a region is stale")
    args = ap.parse_args()
    stale = []
    seen = set()
    try:
        for path in DOCS:
            old = path.read_text()
            new = fill(old, path, seen)
            if new == old:
                continue
            if args.check:
                stale.append(str(path.relative_to(TOP)))
            else:
                path.write_text(new)
                print(f"wrote {path.relative_to(TOP)}")
    except Stop as e:
        print(f"bench/figures.py: {e}", file=sys.stderr)
        return 1
    missing = sorted(set(GENERATORS) - seen)
    if missing:
        print(f"bench/figures.py: no doc has the region(s) {', '.join(missing)}", file=sys.stderr)
        return 1
    if stale:
        print(f"bench/figures.py: stale figures in {', '.join(stale)}; run bench/figures.py",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
