#!/usr/bin/env python3
"""Runs every GoogleTest executable of a build once whole: all its cases in one
process, in the order of the file, as CTest never does (it runs each case
alone). A case that passes alone but fails here depends on what an earlier
case left behind.

  tools/run_whole.py [-j JOBS] [--timeout SECONDS] [-R REGEX] [BUILD_DIR]

The executables, their working folders, environments and resource locks come
from CTest (`ctest --show-only=json-v1`); two executables that share a lock
never run at the same time. The environment is the one test.sh sets, under a
virtual X server when there is no display. Each executable's output goes to
BUILD_DIR/whole-runs/<name>.log; the failed cases are listed at the end.
Exit 1 when any executable failed.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

FAILED_CASE = re.compile(r"^\[  FAILED  \] ([A-Za-z0-9_/.]+)(?:, where| \(|$)")


def load_executables(build, pattern):
    """One entry per GoogleTest executable: command, folder, environment, locks."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             capture_output=True, text=True, check=True)
    executables = {}
    for test in json.loads(listing.stdout).get("tests", []):
        command = test.get("command") or []
        if not any(arg.startswith("--gtest_filter=") for arg in command[1:]):
            continue
        path = command[0]
        name = os.path.basename(path)
        if pattern and not re.search(pattern, name):
            continue
        entry = executables.setdefault(path, {"name": name, "cwd": build, "env": {}, "locks": set()})
        for prop in test.get("properties", []):
            key, value = prop.get("name"), prop.get("value")
            if key == "WORKING_DIRECTORY":
                entry["cwd"] = value
            elif key == "ENVIRONMENT":
                for item in value:
                    k, _, v = item.partition("=")
                    entry["env"][k] = v
            elif key == "RESOURCE_LOCK":
                entry["locks"].update(value)
    return executables


def run_one(path, entry, logs, timeout):
    env = dict(os.environ)
    env.update(entry["env"])
    log = os.path.join(logs, entry["name"] + ".log")
    start = time.monotonic()
    with open(log, "w") as out:
        try:
            code = subprocess.run([path], cwd=entry["cwd"], env=env, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            code = "timeout"
    seconds = time.monotonic() - start
    failed = []
    with open(log, errors="replace") as text:
        for line in text:
            match = FAILED_CASE.match(line.rstrip("\n"))
            if match and match.group(1) not in failed:
                failed.append(match.group(1))
    return code, seconds, failed, log


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.environ.get("QUILL_BUILD_DIR", "build"))
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds for one executable")
    parser.add_argument("-R", "--regex", default="", help="only executables whose name matches")
    args = parser.parse_args()

    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    build = os.path.abspath(args.build)
    if not os.path.isfile(os.path.join(build, "CTestTestfile.cmake")):
        print(f"run_whole: {build} is not a configured build folder", file=sys.stderr)
        return 2
    # The test environment of test.sh.
    os.environ["QUILL_UNATTENDED"] = "1"
    os.environ["QUILL_REQUIRE_DISPLAY"] = "1"
    os.environ.setdefault("ALSOFT_DRIVERS", "null")
    os.environ["LIBGL_ALWAYS_SOFTWARE"] = "1"
    if not os.environ.get("DISPLAY") and not os.environ.get("QUILL_WHOLE_UNDER_XVFB"):
        if not shutil.which("xvfb-run"):
            print("run_whole: no display and no xvfb-run", file=sys.stderr)
            return 2
        os.environ["QUILL_WHOLE_UNDER_XVFB"] = "1"
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable,
                               os.path.abspath(__file__)] + sys.argv[1:])

    executables = load_executables(build, args.regex)
    logs = os.path.join(build, "whole-runs")
    os.makedirs(logs, exist_ok=True)
    pending = sorted(executables)
    held = set()
    running = 0
    results = {}
    lock = threading.Condition()
    begin = time.monotonic()

    def worker(path):
        nonlocal running
        result = run_one(path, executables[path], logs, args.timeout)
        with lock:
            results[path] = result
            held.difference_update(executables[path]["locks"])
            running -= 1
            code, seconds, _, _ = result
            state = "ok" if code == 0 else f"FAILED ({code})"
            print(f"[{len(results)}/{len(executables)}] {executables[path]['name']}: {state}, {seconds:.1f} s",
                  flush=True)
            lock.notify_all()

    with lock:
        while pending or running:
            ready = next((p for p in pending if not (executables[p]["locks"] & held)), None)
            if ready is None or running >= args.jobs:
                lock.wait()
                continue
            pending.remove(ready)
            held.update(executables[ready]["locks"])
            running += 1
            threading.Thread(target=worker, args=(ready,), daemon=True).start()

    total = time.monotonic() - begin
    failures = {p: r for p, r in results.items() if r[0] != 0}
    print(f"\n{len(executables)} executables run whole in {total:.0f} s (-j {args.jobs}); "
          f"{len(failures)} failed")
    slowest = sorted(results.items(), key=lambda item: -item[1][1])[:10]
    print("slowest: " + ", ".join(f"{executables[p]['name']} {r[1]:.0f} s" for p, r in slowest))
    for path, (code, _, failed, log) in sorted(failures.items()):
        cases = ", ".join(failed) if failed else "no failed case named (crash or timeout?)"
        print(f"FAILED {executables[path]['name']} ({code}): {cases}\n  log: {log}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
