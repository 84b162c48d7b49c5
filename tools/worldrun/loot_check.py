#!/usr/bin/env python3
"""Runs worldrun --loot and checks its drops against the shipped item types.

    loot_check.py WORLDRUN GAME_DIR LEVEL DROPS MAP

Each drop must be three items of shipped types whose rank distance from the
level is below 5, each of its type's size, and one cash amount in the
level's range, rounded by its size; the items must be of more than one type.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "items"))
import items  # noqa: E402

# (lowest, highest) cash per level, from 1 + 9.99 L and 10 + 99.9 L rounded.
CASH_RANGES = {0: (1, 10), 1: (10, 110), 20: (200, 2000)}


def type_sizes():
    sizes = {name: size for name, _, size, _ in items.CATEGORIES}
    for name, parent, size, _ in items.CATEGORIES:
        sizes[name] = size or sizes[parent]
    return {name: size or sizes[category] for name, category, _, size, _ in items.TYPES}


def distance(rank, level):
    low, high = rank
    return level - low if level < low else level - high if level > high else 0


def well_rounded(amount):
    for above, step in ((1000, 100), (100, 10), (10, 5)):
        if amount > above:
            return amount % step == 0
    return True


def main(argv):
    if len(argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    worldrun, game, level, drops, level_map = argv[1], argv[2], int(argv[3]), int(argv[4]), argv[5]
    run = subprocess.run([worldrun, "--game", game, "--loot", str(level), "--drops", str(drops), level_map],
                         stdout=subprocess.PIPE, universal_newlines=True, check=False)
    ranks = {name: rank for name, _, rank, _, _ in items.TYPES}
    sizes = type_sizes()
    faults = []
    got = {k: {"items": [], "cash": []} for k in range(1, drops + 1)}
    for line in run.stdout.splitlines():
        m = re.fullmatch(r"loot (\d+) item (\S+) (\d+)x(\d+)", line)
        if m:
            got[int(m.group(1))]["items"].append((m.group(2), (int(m.group(3)), int(m.group(4)))))
        m = re.fullmatch(r"loot (\d+) cash (\d+)", line)
        if m:
            got[int(m.group(1))]["cash"].append(int(m.group(2)))
    low, high = CASH_RANGES[level]
    kinds = set()
    for k, drop in got.items():
        if len(drop["items"]) != 3 or len(drop["cash"]) != 1:
            faults.append("drop %d: %d items and %d cash amounts" % (k, len(drop["items"]), len(drop["cash"])))
        for name, size in drop["items"]:
            kinds.add(name)
            if name not in ranks:
                faults.append("drop %d: %s is no shipped type" % (k, name))
            elif distance(ranks[name], level) >= 5:
                faults.append("drop %d: %s is 5 or more ranks below level %d" % (k, name, level))
            elif size != sizes[name]:
                faults.append("drop %d: %s of size %r, not %r" % (k, name, size, sizes[name]))
        for amount in drop["cash"]:
            if not low <= amount <= high or (level > 0 and not well_rounded(amount)):
                faults.append("drop %d: cash %d outside %d..%d or not rounded" % (k, amount, low, high))
    if len(kinds) < 2:
        faults.append("only the types %r" % sorted(kinds))
    if run.returncode != 0:
        faults.append("worldrun ended with %d" % run.returncode)
    for fault in faults:
        print(fault)
    print("loot level %d: %d drops, types %s, %s" % (level, drops, " ".join(sorted(kinds)),
                                                     "faults %d" % len(faults) if faults else "ok"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
