#!/usr/bin/env python3
"""Checks that computer drivers keep passing checkpoints.

    gap_check.py WORLDRUN GAME_DIR LEVEL [--drivers N] [--seconds S]
                 [--max-gap G] [--ai-seed SEED]

worldrun runs N drivers (easy to hard) in the endless lap race on LEVEL for
S seconds. A driver's gaps are the times from the start to its first
checkpoint, between its checkpoints and from its last one to the end. Each
driver's longest gap is printed; the check fails when one is longer than G
seconds, or when a driver never shows up.
"""
import argparse
import re
import subprocess
import sys

CHECKPOINT_LINE = re.compile(r"t ([\d.]+) player (\d+): checkpoint \d+$")
DRIVER_LINE = re.compile(r"driver (\d+): profile ")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("worldrun")
    parser.add_argument("game")
    parser.add_argument("level")
    parser.add_argument("--drivers", type=int, default=8)
    parser.add_argument("--seconds", type=float, default=300.0)
    parser.add_argument("--max-gap", type=float, default=30.0)
    parser.add_argument("--ai-seed", type=int)
    args = parser.parse_args()

    command = [args.worldrun, "--game", args.game, "--ai", str(args.drivers), "--seconds", str(args.seconds)]
    if args.ai_seed is not None:
        command += ["--ai-seed", str(args.ai_seed)]
    out = subprocess.run(command + [args.level], capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        sys.exit("worldrun failed (%d): %s" % (out.returncode, out.stderr[-2000:]))
    passed = {}
    for line in out.stdout.splitlines():
        m = DRIVER_LINE.match(line)
        if m:
            passed.setdefault(int(m.group(1)), [])
        m = CHECKPOINT_LINE.match(line)
        if m:
            passed.setdefault(int(m.group(2)), []).append(float(m.group(1)))
    if len(passed) != args.drivers:
        sys.exit("expected %d drivers, worldrun showed %d" % (args.drivers, len(passed)))

    failed = False
    for driver, times in sorted(passed.items()):
        marks = [0.0] + times + [args.seconds]
        gap, end = max((b - a, b) for a, b in zip(marks, marks[1:]))
        over = gap > args.max_gap
        failed = failed or over
        print("driver %d: %d checkpoints, longest gap %.1f s (to %.1f s)%s"
              % (driver, len(times), gap, end, " OVER %.0f s" % args.max_gap if over else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
