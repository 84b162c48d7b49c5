#!/usr/bin/env python3
"""Runs worldrun --rules and checks the game it prints.

    rules_check.py WORLDRUN GAME_DIR lap1|elimination|arena_lastman|puzzle

lap1: race_lap1, 8 drivers, 300 s on map_race01. At least 6 finish; each
finisher's medal follows its position at the finish (1 gold, 2 silver,
3 bronze, else finished) and the k-th finisher's position is at least k;
once all have finished phase 3 comes on the next tick (no human, so no
deadline) and phase 4 3.0 s later; each finisher's final player line
repeats its last result line.

elimination: race_elimination, 4 drivers, 120 s. At least two heats end,
each followed within 9 s by every driver's spawned line, all naming one
room; no phase 3.

arena_lastman: arena_lastman_1lives, 3 drivers on map_arena01, player 1's
vehicle lost at 6 s and player 2's at 8 s. Each is out about 2 s after its
loss (at the respawn that would cost its last life); then phase 3 with
player 0 gold (unless it lost a vehicle of its own), phase 4 5 s later.

puzzle: puzzle_disposal_1min, 1 driver on map_puzzle01, every marked object
moved below the area floor at 8 s. The count shows at least 4, then 0; the
outcome is solved, with the medal of the lives left (3 gold, 2 silver,
1 bronze); phase 4 10 s after phase 3.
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
        # Times are printed to 0.01 s: each may be off by 0.005.
        if 3 not in times or abs(times[3] - last - STEP) > 0.011:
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


def events(lines, pattern):
    return [m for m in (re.match(pattern, l) for l in lines) if m]


def check_phase_gap(lines, gap, errors):
    times = dict((p, t) for t, p in phases(lines))
    if 3 not in times:
        errors.append("no phase 3")
    elif 4 not in times or not gap <= times[4] - times[3] <= gap + 2.5 * STEP:
        errors.append("phase 4 at %s after phase 3 at %.2f" % (times.get(4), times[3]))
    return times


def check_arena_lastman(lines):
    errors = []
    losses = {1: 6.0, 2: 8.0}
    lost = [(float(m.group(1)), int(m.group(2))) for m in events(lines, r"t ([\d.]+) player (\d+): vehicle lost$")]
    outs = dict((int(m.group(2)), float(m.group(1))) for m in events(lines, r"t ([\d.]+) player (\d+): out$"))
    for slot, at in losses.items():
        if not any(abs(t - at) < 1.5 * STEP and s == slot for t, s in lost):
            errors.append("player %d lost no vehicle at %.0f s" % (slot, at))
        if slot not in outs or not 1.9 <= outs[slot] - at <= 2.5:
            errors.append("player %d out at %s after its loss at %.0f s" % (slot, outs.get(slot), at))
    times = check_phase_gap(lines, 5.0, errors)
    if 3 in times:
        gave_up = any(s == 0 and t < times[3] for t, s in lost)
        gold = any(events(lines, r"t [\d.]+ player 0: result gold "))
        if not gave_up and not gold:
            errors.append("player 0 kept its vehicle but got no gold")
    return errors


def check_puzzle(lines):
    errors = []
    counts = [int(m.group(1)) for m in events(lines, r"t [\d.]+ count (\d+)$")]
    if not counts or max(counts) < 4 or counts[-1] != 0:
        errors.append("counts %s" % counts)
    outcomes = [m.group(1) for m in events(lines, r"t [\d.]+ outcome (\w+)$")]
    if outcomes != ["solved"]:
        errors.append("outcomes %s" % outcomes)
    final = events(lines, r"player 0: '[^']*' position \d+ result (\w+) laps \d+ lives (\d+)")
    medals = {3: "gold", 2: "silver", 1: "bronze"}
    if not final or final[0].group(1) != medals.get(int(final[0].group(2))):
        errors.append("final %s" % (final[0].group(0) if final else None))
    check_phase_gap(lines, 10.0, errors)
    return errors


RUNS = {
    "lap1": (["--rules", "race_lap1", "--ai", "8", "--seconds", "300", "map_race01"], check_lap1),
    "elimination": (["--rules", "race_elimination", "--ai", "4", "--seconds", "120", "map_race01"],
                    check_elimination),
    "arena_lastman": (["--rules", "arena_lastman_1lives", "--ai", "3", "--lose", "1@6", "--lose", "2@8",
                       "--seconds", "60", "map_arena01"], check_arena_lastman),
    "puzzle": (["--rules", "puzzle_disposal_1min", "--ai", "1", "--dispose", "8", "--seconds", "60",
                "map_puzzle01"], check_puzzle),
}


def main():
    worldrun, game, kind = sys.argv[1:4]
    args, check = RUNS[kind]
    lines = run(worldrun, game, args)
    errors = check(lines)
    shown = ("phase", "heat", "result", "lives", "out", "count", "outcome", "lost", "disposed")
    print("\n".join(l for l in lines if not l.startswith("t ") or any(word in l for word in shown)))
    for error in errors:
        print("error:", error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
