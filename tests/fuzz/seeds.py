#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of the fuzz target into corpus/.

Input layout: one byte choosing the allocator pair, then flags and
key_offset for each of the three trees, then operations, each an opcode
byte (low nibble: operation; high nibble modulo 3: tree) and its argument
bytes.  See fuzz_tree.cpp, session::run, for the table.
"""
import os
import random

ADD, DELETE, GET, LEQ, NEXT, STEP_N, STEP_P, WALK, DUMP, FREE, NODE_INIT = 1, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14
PTR, DUPS, HEAP = 1, 2, 4


def op(code, tree, *args):
    return bytes([(tree << 4) | code, *args])


def dispose(tree, flags, off):
    return bytes([(tree << 4) | 15, flags, off])


def delete_top(tree, count):
    return bytes([((8 + (tree - 8) % 3) << 4) | 15, count])


def queries(tree, rng):
    out = b""
    for _ in range(6):
        k = rng.randrange(128)
        out += op(GET, tree, k) + op(LEQ, tree, k) + op(NEXT, tree, k | rng.choice([0, 128]))
    out += op(STEP_N, tree, rng.randrange(80), 7) + op(STEP_P, tree, rng.randrange(80), 7)
    out += op(WALK, tree, 1, rng.randrange(70)) + op(WALK, tree, 0, 255) + op(DUMP, tree, 3)
    return out


def main():
    rng = random.Random(6)
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(here, exist_ok=True)
    seeds = {}

    # Unique keys in ascending order, then deletions from the middle out.
    s = bytes([1, 0, 0, PTR, 8, DUPS | HEAP, 255])
    s += b"".join(op(ADD, 0, i, i) for i in range(64))
    s += queries(0, rng)
    s += b"".join(op(DELETE, 0, (32 + (i // 2) * (-1) ** i) % 64) for i in range(40))
    s += queries(0, rng)
    seeds["ascending-unique"] = s

    # Equal keys in a tree that allows them, in a key_is_ptr tree.
    s = bytes([0, 0, 0, PTR | DUPS, 17, HEAP, 3])
    s += b"".join(op(ADD, 1, i, rng.randrange(6)) for i in range(48))
    s += queries(1, rng)
    s += b"".join(op(DELETE, 1, rng.randrange(64)) for _ in range(30))
    s += delete_top(1, 9) + queries(1, rng)
    seeds["duplicates-key-ptr"] = s

    # Random mix over all three trees with refused keys and strays.
    s = bytes([1, HEAP, 1, DUPS, 0, PTR | HEAP, 200])
    for _ in range(300):
        t = rng.randrange(3)
        r = rng.random()
        if r < 0.45:
            s += op(ADD, t, rng.randrange(64), rng.randrange(64))
        elif r < 0.7:
            s += op(DELETE, t, rng.randrange(64))
        elif r < 0.8:
            s += op(NODE_INIT, t, rng.randrange(64))
        else:
            s += op(rng.choice([GET, LEQ, NEXT, WALK, DUMP]), t, rng.randrange(256), rng.randrange(256))
    seeds["mixed-three-trees"] = s

    # Bulk release and re-initialisation with other settings, disposal of
    # emptied roots, allocator switches.
    s = bytes([0, DUPS, 0, 0, 4, HEAP, 0])
    for round_ in range(3):
        s += b"".join(op(ADD, 0, i, rng.randrange(40)) for i in range(0, 64, 2))
        s += op(FREE, 0, [PTR, DUPS | HEAP, HEAP][round_], [9, 0, 255][round_]) + queries(0, rng)
        s += b"".join(op(ADD, 2, i, i) for i in range(1, 20, 2))
        s += b"".join(op(DELETE, 2, i) for i in range(1, 20, 2))
        s += dispose(2, [HEAP, 0, PTR | HEAP][round_], 1) + bytes([(4 << 4) | 15, round_ & 1])
    seeds["release-reinit-dispose"] = s

    # Descending keys: every insertion rotates on the left side.
    s = bytes([1, 0, 0, 0, 0, 0, 0])
    s += b"".join(op(ADD, 0, i, 63 - i) for i in range(64))
    s += delete_top(0, 16) + delete_top(0, 16) + queries(0, rng)
    seeds["descending-delete-top"] = s

    # Churn in one tree: random insertions and deletions until every case
    # of both fix-ups, on both sides, has been taken.
    # (Its own generator: the seed is one that reaches all of them.)
    crng = random.Random(2)
    s = bytes([0, 0, 0, 0, 0, 0, 0])
    for _ in range(500):
        if crng.random() < 0.55:
            s += op(ADD, 0, crng.randrange(64), crng.randrange(64))
        else:
            s += op(DELETE, 0, crng.randrange(64))
    s += queries(0, crng)
    seeds["churn"] = s

    for name, data in seeds.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
