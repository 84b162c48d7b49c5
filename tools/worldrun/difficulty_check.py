#!/usr/bin/env python3
"""Races every opponent profile on its own and checks the difficulty order.

    difficulty_check.py WORLDRUN GAME_DIR [--seconds S] [--drivers N]
                        [--seeds A,B,...] [--jobs J] [--level LEVEL]
                        [--noise NOISE] [--min-laps MIN_LAPS]

For each profile and driver seed, worldrun runs N drivers of that one
profile (--ai N --profile P --ai-seed SEED) in the endless lap race on
LEVEL (map_race01) for S seconds and the laps of its drivers are added up.
A difficulty group's laps are the mean of its profiles' runs. The table of
groups is printed, easiest first, with each mean's standard error.

The check: every profile laps, and each harder group laps at least as often
as the one below it, within the noise of the runs: its mean may fall short
by at most NOISE times the standard error of the difference (runs of one
profile differ by several laps with the seed: the drivers bump into each
other). And every group from level 1 up laps at least MIN_LAPS on average
(drivers that brake for the corners they cannot take lap well; those that
do not crash out at the corners).
"""
import argparse
import concurrent.futures
import math
import re
import subprocess
import sys

PROFILE_LINE = re.compile(r"driver 0: profile (\d+) \((\w+), level (-?\d+), speed ([\d.]+), reaction ([\d.]+)\)$")
PLAYER_LINE = re.compile(r"player \d+: '\w+' position \d+ result \w+ laps (\d+) ")
MAX_PROFILES = 64
SUMMARY_LINE = re.compile(r"drivers: \d+, lapped (\d+), give-ups (\d+),")


def race(args, profile, seed):
    """(level, name, laps, give-ups) of one run, or None past the table."""
    command = [args.worldrun, "--game", args.game, "--ai", str(args.drivers), "--profile", str(profile),
               "--ai-seed", str(seed), "--seconds", str(args.seconds), args.level]
    out = subprocess.run(command, capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        if "--profile" in out.stderr and profile > 0:
            return None
        sys.exit("worldrun failed (%d): %s" % (out.returncode, out.stderr[-2000:]))
    level = name = None
    laps = 0
    give_ups = -1
    for line in out.stdout.splitlines():
        m = PROFILE_LINE.match(line)
        if m:
            level, name = int(m.group(3)), m.group(2)
        m = PLAYER_LINE.match(line)
        if m:
            laps += int(m.group(1))
        m = SUMMARY_LINE.match(line)
        if m:
            give_ups = int(m.group(2))
    if level is None or give_ups < 0:
        sys.exit("worldrun printed no profile or summary for profile %d" % profile)
    return level, name, laps, give_ups


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("worldrun")
    parser.add_argument("game")
    parser.add_argument("--seconds", type=float, default=300.0)
    parser.add_argument("--drivers", type=int, default=8)
    parser.add_argument("--seeds", default="1")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--level", default="map_race01")
    parser.add_argument("--noise", type=float, default=3.0)
    parser.add_argument("--min-laps", type=float, default=54.0)
    args = parser.parse_args()
    seeds = [int(s) for s in args.seeds.split(",")]

    # worldrun refuses the first index past its table at once.
    runs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = {pool.submit(race, args, p, s): (p, s) for p in range(MAX_PROFILES) for s in seeds}
        for future, key in futures.items():
            runs[key] = future.result()
    profiles = 0
    while profiles < MAX_PROFILES and all(runs[(profiles, s)] for s in seeds):
        profiles += 1
    if profiles == 0:
        sys.exit("worldrun knows no profile")

    groups = {}
    errors = []
    for p in range(profiles):
        level, name = runs[(p, seeds[0])][0:2]
        laps = [runs[(p, s)][2] for s in seeds]
        give_ups = [runs[(p, s)][3] for s in seeds]
        groups.setdefault(level, []).extend(laps)
        print("profile %2d %-8s level %2d laps %s give-ups %s" % (p, name, level, laps, give_ups))
        if min(laps) == 0:
            errors.append("profile %d (%s) did not lap" % (p, name))
    print("level  runs  mean laps  error")
    previous = None
    for level in sorted(groups):
        runs_of = groups[level]
        mean = sum(runs_of) / len(runs_of)
        spread = sum((x - mean) ** 2 for x in runs_of) / max(1, len(runs_of) - 1)
        error = math.sqrt(spread / len(runs_of))
        print("%5d  %4d  %9.1f  %5.1f" % (level, len(runs_of), mean, error))
        if level >= 1 and mean < args.min_laps:
            errors.append("level %d laps %.1f, fewer than %.1f" % (level, mean, args.min_laps))
        if previous is not None:
            allowed = args.noise * math.hypot(error, previous[2])
            if mean < previous[1] - allowed:
                errors.append("level %d laps %.1f, fewer than level %d's %.1f by more than %.1f" %
                              (level, mean, previous[0], previous[1], allowed))
        previous = (level, mean, error)
    for error in errors:
        print("error: " + error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
