#!/usr/bin/env python3
"""Runs worldrun --rules and checks the game it prints.

    rules_check.py WORLDRUN GAME_DIR lap1|elimination

lap1: race_lap1, 8 drivers, 300 s on map_race01. At least 6 finish; each
finisher's medal follows its position at the finish (1 gold, 2 silver,
3 bronze, else finished) and the k-th finisher's position is at least k;
once all have finished phase 3 comes on the next tick (no human, so no
deadline) and phase 4 3.0 s later; each finisher's final player line
repeats its last result line.

elimination: race_elimination, 4 drivers, 120 s. At least two heats end,
each followed within 9 s by every driver's spawned line, all naming one
room; no phase 3.
"""
import re
import subprocess
import sys

STEP = 1.0 / 30
MEDALS = {1: "gold", 2: "silver", 3: "bronze"}


def run(worldrun, game, args):
    out = subprocess.run([worldrun, "--game", game] + args, capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        sys.exit("worldrun failed (%d): %s" % (out.returncode, out.stderr[-2000:]))
    return out.stdout.splitlines()


def phases(lines):
    return [(float(m.group(1)), int(m.group(2))) for m in (re.match(r"t ([\d.]+) phase (\d)$", l) for l in lines) if m]


def check_lap1(lines):
    errors = []
    results = {}
    finishes = []
    for line in lines:
        m = re.match(r"t ([\d.]+) player (\d+): result (\w+) position (\d+) time ([\d.]+)$", line)
        if m:
            results[int(m.group(2))] = (m.group(3), int(m.group(4)), m.group(5))
            if m.group(3) in ("finished", "bronze", "silver", "gold"):
                finishes.append((float(m.group(1)), int(m.group(2)), m.group(3), int(m.group(4))))
    if len(finishes) < 6:
        errors.append("only %d finished" % len(finishes))
    for k, (_, slot, medal, position) in enumerate(finishes, 1):
        if medal != MEDALS.get(position, "finished"):
            errors.append("player %d finished %s at position %d" % (slot, medal, position))
        if position < k:
            errors.append("finisher %d at position %d" % (k, position))
    phase = phases(lines)
    times = dict((p, t) for t, p in phase)
    if len(finishes) == 8:
        last = max(t for t, _, _, _ in finishes)
        if 3 not in times or abs(times[3] - last - STEP) > 1e-3:
            errors.append("phase 3 at %s, last finish at %.2f" % (times.get(3), last))
    if 3 in times:
        if 4 not in times or not 3.0 < times[4] - times[3] <= 3.0 + 2.5 * STEP:
            errors.append("phase 4 at %s after phase 3 at %.2f" % (times.get(4), times[3]))
    for line in lines:
        m = re.match(r"player (\d+): '[^']*' position (\d+) result (\w+) laps", line)
        if m:
            slot = int(m.group(1))
            finished = any(f[1] == slot for f in finishes)
            if finished and results[slot][:2] != (m.group(3), int(m.group(2))):
                errors.append("final line %r differs from %r" % (line, results[slot]))
    return errors


def check_elimination(lines):
    errors = []
    heats = [float(m.group(1)) for m in (re.match(r"t ([\d.]+) heat over: leader -?\d+$", l) for l in lines) if m]
    spawns = [(float(m.group(1)), int(m.group(2)), int(m.group(3)))
              for m in (re.match(r"t ([\d.]+) player (\d+): spawned room (-?\d+)$", l) for l in lines) if m]
    if len(heats) < 2:
        errors.append("%d heats over" % len(heats))
    for heat in heats:
        after = {}
        for t, slot, room in spawns:
            if heat <= t <= heat + 9.0 and slot not in after:
                after[slot] = room
        if len(after) != 4 or len(set(after.values())) != 1:
            errors.append("after the heat at %.2f: spawned %s" % (heat, after))
    if any(p == 3 for _, p in phases(lines)):
        errors.append("phase 3 came")
    return errors


def main():
    worldrun, game, kind = sys.argv[1:4]
    if kind == "lap1":
        lines = run(worldrun, game, ["--rules", "race_lap1", "--ai", "8", "--seconds", "300", "map_race01"])
        errors = check_lap1(lines)
    else:
        lines = run(worldrun, game, ["--rules", "race_elimination", "--ai", "4", "--seconds", "120", "map_race01"])
        errors = check_elimination(lines)
    print("\n".join(l for l in lines if not l.startswith("t ") or "phase" in l or "heat" in l or "result" in l))
    for error in errors:
        print("error:", error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
