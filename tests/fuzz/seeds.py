#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the hand-made seeds of the fuzz target into corpus/.

Input layout: one setup byte (bit 0: our counting allocator pair, bit 1:
damage runs), then flags and key_offset for each of the three C trees,
then operations, each an opcode byte (low five bits: operation; the rest
modulo 3: tree) and its argument bytes.  See fuzz_tree.cpp, session::c_operations,
for the table.  Record indices take two bytes (i >> 1, then bit 0 in the
top bit); added keys are twice their byte, lookups ask for 2b - (b & 1).

The corpus also keeps what longer fuzzing runs found (the files named by
their hash); this script leaves those alone.
"""
import os
import random

INIT, ADD, ADD_OR_GET, ADD_RUN, DELETE, DELETE_MANY, DELETE_TOP, REPLACE = 0, 1, 4, 5, 6, 8, 9, 10
GET, LEQ, NEXT, BOUNDS, STEP_N, STEP_P, WALK, DUMP = 11, 12, 13, 14, 15, 16, 17, 18
FREE, NODE_INIT, DISPOSE, ALLOCATOR, DAMAGE, FACE, FREE_KEEPING = 19, 20, 21, 22, 23, 25, 26
PTR, DUPS, HEAP = 1, 2, 4
COUNTING, DAMAGE_RUNS = 1, 2


def op(code, tree, *args):
    return bytes([(tree << 5) | code, *args])


def rec(i):
    return bytes([i >> 1, (i & 1) << 7])


def add(tree, i, key, code=ADD):
    return op(code, tree) + rec(i) + bytes([key])


def delete(tree, i):
    return op(DELETE, tree) + rec(i)


def queries(tree, rng, keys=256):
    out = b""
    for _ in range(6):
        b = rng.randrange(keys)
        out += op(GET, tree, b) + op(LEQ, tree, b) + op(NEXT, tree, b, rng.choice([0, 128, 133]))
        out += op(BOUNDS, tree, b)
    out += op(STEP_N, tree) + rec(rng.randrange(528)) + bytes([7])
    out += op(STEP_P, tree) + rec(rng.randrange(528)) + bytes([7])
    out += op(WALK, tree, 1, rng.randrange(70)) + op(WALK, tree, 0, 255) + op(DUMP, tree, 3)
    return out


def face(which, what, a, b):
    return op(FACE, 0, which, what, a, b)


def face_session(rng, which):
    s = b""
    for _ in range(40):
        s += face(which, rng.choice([0, 1, 2]), rng.randrange(256), rng.randrange(64))
    s += face(which, 3, 20, 9) + face(which, 3, 7, 9)  # runs of one key
    for what in range(4, 10):
        for _ in range(6):
            s += face(which, what, rng.randrange(256), rng.randrange(256))
    s += face(which, 5, 3, 6)  # a range
    s += face(which, 10 + (which & 1), 0, 0)  # clear or clear_and_dispose
    for _ in range(20):
        s += face(which, 0, rng.randrange(256), rng.randrange(64))
    s += face(which, 6, 0, 18) + face(which, 11, 0, 0)
    return s


PUSH, HINT, RUN_UP, BUILD, REPLACE_NODE, MOVE, C_ROOT, ERASE_END, SELF_SWAP, KEEPING = range(12, 22)
ERASE_KEY, DISPOSE_AT, RANGE, CHECK_COMMIT, MERGE, CONTAINER = range(22, 28)
BULK = (ERASE_KEY, DISPOSE_AT, RANGE, CHECK_COMMIT, MERGE, ERASE_KEY, CHECK_COMMIT, MERGE)
SAFE_FACES = (4, 5)  # the faces over kovra::safe_hook records
AUGMENTED_FACES = (6, 7)  # subtree sizes; a sum of keys (safe hooks)
READS_MORE = (HINT, BUILD, MOVE, C_ROOT)  # face operations with a fourth argument byte


def face_positions(rng, which):
    s = b""
    for c_calls in (False, True):
        s += face(which, BUILD, rng.randrange(20, 90), rng.randrange(256)) + bytes([0x5a])
        if c_calls:
            s += face(which, C_ROOT, rng.randrange(256), 10) + bytes([3])
        for _ in range(30):
            what = rng.choice([PUSH, PUSH, HINT, HINT, HINT, RUN_UP, REPLACE_NODE, ERASE_END,
                               0, 4, 6, 7])
            s += face(which, what, rng.randrange(256), rng.randrange(256))
            if what in READS_MORE:
                s += bytes([rng.randrange(256)])
        for mode in range(4):
            s += face(which, MOVE, mode, rng.randrange(256)) + bytes([5])
        s += face(which, C_ROOT, 7, 40) + bytes([1]) + face(which, C_ROOT, 9, 2) + bytes([2])
    return s


def face_self_and_keeping(rng, which):
    """Self-swaps of every kind on a filled tree, then disposals that keep
    some records, whose kept records are erased or inserted again."""
    s = face(which, BUILD, rng.randrange(20, 60), rng.randrange(256)) + bytes([0x33])
    for mode in range(4):
        s += face(which, SELF_SWAP, mode, rng.randrange(256))
    for keep, how in ((0xff, 0x00), (0xff, 0xff), (0x55, 0xa3), (0x0f, 0x44), (0x00, 0x12)):
        for _ in range(25):
            s += face(which, rng.choice([0, 1, 2]), rng.randrange(256), rng.randrange(64))
        s += face(which, KEEPING, keep, how)
        s += face(which, SELF_SWAP, rng.randrange(4), rng.randrange(256))
    return s


def main():
    rng = random.Random(21)
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(here, exist_ok=True)
    seeds = {}

    # 256 unique keys in ascending order, then deletions from the middle out.
    s = bytes([COUNTING, 0, 0, PTR, 8, DUPS | HEAP, 255])
    s += b"".join(add(0, i, i) for i in range(256))
    s += queries(0, rng)
    s += b"".join(delete(0, (128 + (i // 2) * (-1) ** i) % 256) for i in range(160))
    s += queries(0, rng)
    seeds["ascending-unique"] = s

    # Runs of equal keys, hundreds of records, behind pointer words; then
    # every record of some keys deleted in the safe loops, both ways.
    s = bytes([0, 0, 0, PTR | DUPS, 17, HEAP, 3])
    for k in range(12):
        s += op(ADD_RUN, 1, rng.randrange(256), rng.randrange(48), k * 3)
    s += queries(1, rng, 40)
    s += op(DELETE_MANY, 1, 1, 3) + op(DELETE_MANY, 1, 3, 6) + op(DELETE_MANY, 1, 8, 17)
    s += b"".join(delete(1, rng.randrange(512)) for _ in range(60))
    s += op(DELETE_TOP, 1, 9) + queries(1, rng, 40)
    seeds["duplicates-runs-key-ptr"] = s

    # Random mix over all three trees with refused keys and strays.
    s = bytes([COUNTING, HEAP, 1, DUPS, 0, PTR | HEAP, 200])
    for _ in range(600):
        t = rng.randrange(3)
        r = rng.random()
        if r < 0.4:
            s += add(t, rng.randrange(512), rng.randrange(40), rng.choice([ADD, ADD, ADD_OR_GET]))
        elif r < 0.6:
            s += delete(t, rng.randrange(512))
        elif r < 0.65:
            s += op(NODE_INIT, t) + rec(rng.randrange(512))
        elif r < 0.7:
            s += op(REPLACE, t) + rec(rng.randrange(512)) + bytes([rng.randrange(256)])
        else:
            code = rng.choice([GET, LEQ, NEXT, BOUNDS, WALK, DUMP])
            s += op(code, t, rng.randrange(80), rng.randrange(256))
    seeds["mixed-three-trees"] = s

    # Bulk release and re-initialisation with other settings, disposal of
    # emptied roots, allocator switches.
    s = bytes([0, DUPS, 0, 0, 4, HEAP, 0])
    for round_ in range(3):
        s += b"".join(add(0, i, rng.randrange(40)) for i in range(0, 300, 2))
        s += op(FREE, 0, [PTR, DUPS | HEAP, HEAP][round_], [9, 0, 255][round_]) + queries(0, rng)
        s += b"".join(add(2, i, i) for i in range(1, 40, 2))
        s += b"".join(delete(2, i) for i in range(1, 40, 2))
        s += op(DISPOSE, 2, [HEAP, 0, PTR | HEAP][round_], 1) + op(ALLOCATOR, 0, round_ & 1)
    seeds["release-reinit-dispose"] = s

    # Descending keys: every insertion rotates on the left side.
    s = bytes([COUNTING, 0, 0, 0, 0, 0, 0])
    s += b"".join(add(0, i, 255 - i) for i in range(256))
    s += op(DELETE_TOP, 0, 15) * 6 + queries(0, rng)
    seeds["descending-delete-top"] = s

    # Churn in one tree: random insertions and deletions until every case
    # of both fix-ups, on both sides, has been taken.
    crng = random.Random(2)
    s = bytes([0, 0, 0, 0, 0, 0, 0])
    for _ in range(900):
        if crng.random() < 0.55:
            s += add(0, crng.randrange(512), crng.randrange(256))
        else:
            s += delete(0, crng.randrange(512))
    s += queries(0, crng)
    seeds["churn"] = s

    # The C++ face: all four trees, every member the target drives.
    s = bytes([0, 0, 0, 0, 0, 0, 0])
    for which in range(4):
        s += face_session(rng, which)
    seeds["cxx-face"] = s

    # The C++ face's position operations, in trees that keep their ends,
    # then the same after c_root() hands each tree to C calls.
    prng = random.Random(5)  # the seeds below stay as they were
    s = bytes([0, 0, 0, 0, 0, 0, 0])
    for which in range(4):
        s += face_positions(prng, which)
    seeds["cxx-face-positions"] = s

    # The safe-hooked faces through everything the others do, then the
    # self-swaps and the disposals that keep records in every face.
    srng = random.Random(8)
    s = bytes([0, 0, 0, 0, 0, 0, 0])
    for which in SAFE_FACES:
        s += face_session(srng, which) + face_positions(srng, which)
    for which in range(6):
        s += face_self_and_keeping(srng, which)
    seeds["cxx-face-safe-self-keeping"] = s

    # The bulk and keyed members in every face: erasures by key and with a
    # disposer, range inserts, insert_check/insert_commit and merges from
    # sources of either type, between inserts that make runs of one key.
    brng = random.Random(11)
    s = bytes([0, 0, 0, 0, 0, 0, 0])
    for which in range(6):
        for _ in range(30):
            s += face(which, brng.choice([0, 2, 25]), brng.randrange(256), brng.randrange(64))
        s += face(which, 3, 12, 9) + face(which, 3, 5, 20)  # runs of one key
        for what in BULK:
            for _ in range(5):
                a = brng.randrange(256)
                s += face(which, what, a, brng.randrange(256))
                if what in (RANGE, MERGE):  # a % 24 + 1 keys follow
                    s += bytes(brng.randrange(256) for _ in range(a % 24 + 1))
        s += face(which, CONTAINER, 0, 0) + face(which, 6, 0, 18)
    seeds["cxx-face-bulk"] = s

    # The augmented faces (subtree sizes; a sum of keys over safe hooks)
    # through everything the others do: each change, build, replacement,
    # move and swap is followed by the validator of the augmentation.
    arng = random.Random(13)
    s = bytes([0, 0, 0, 0, 0, 0, 0])
    for which in AUGMENTED_FACES:
        s += face_session(arng, which) + face_positions(arng, which)
        s += face_self_and_keeping(arng, which)
        for what in BULK:
            for _ in range(4):
                a = arng.randrange(256)
                s += face(which, what, a, arng.randrange(256))
                if what in (RANGE, MERGE):
                    s += bytes(arng.randrange(256) for _ in range(a % 24 + 1))
    seeds["cxx-face-augmented"] = s

    # Bulk releases that keep records: the root re-initialised (settings
    # changing), new records added, each kept record reset and deleted or
    # added again.
    s = bytes([COUNTING, DUPS, 0, PTR, 12, HEAP, 40])
    for t, keep, adds in ((0, 0x5a, 0x37), (0, 0xff, 0x0f), (1, 0x81, 0xf5), (2, 0x01, 0x00),
                          (1, 0xfe, 0xff), (2, 0x33, 0x6c)):
        s += b"".join(add(t, srng.randrange(512), srng.randrange(60)) for _ in range(70))
        s += op(FREE_KEEPING, t, srng.choice([0, DUPS, PTR | DUPS, HEAP]), srng.randrange(256),
                keep, adds)
        s += queries(t, srng, 130)
    seeds["release-keeping"] = s

    # Damage runs: sound trees of each kind, then every kind of damage to
    # many records, each judged and mended.
    s = bytes([COUNTING | DAMAGE_RUNS, 0, 0, PTR | DUPS, 40, DUPS, 3])
    for t in range(3):
        s += b"".join(add(t, t * 170 + i, rng.randrange(30 if t else 256)) for i in range(120))
        s += delete(t, t * 170 + 5) + delete(t, t * 170 + 9)
    for _ in range(400):
        s += op(DAMAGE, rng.randrange(3), rng.randrange(256), rng.randrange(256),
                rng.randrange(256))
    s += b"".join(op(DAMAGE, 0, kind, 0, 1) for kind in range(11))
    seeds["damage"] = s

    for name, data in seeds.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
