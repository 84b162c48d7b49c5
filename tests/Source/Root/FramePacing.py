#!/usr/bin/env python3
"""Frames drawn against the display's refresh, driven by tests/Support/gamedriver.py:

    FramePacing.py <game executable> <work folder>

The attract mode runs in an 800x600 window under Xvfb, whose swaps wait for
no refresh. Over 10 s the game draws at most 75 frames a second (the trace
lines give the frames drawn; their arrival times the seconds). The frames
and the processor time a second (all threads) are printed.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver  # noqa: E402

SECONDS = 10.0
MOST_FPS = 75.0
TRACE = re.compile(r'^trace (\d+): .* frames (\d+)$', re.M)


def fail(message, game):
    print('FAIL: ' + message)
    print('--- Quillmoor.log')
    print(game.log()[-6000:])
    sys.exit(1)


def cpu_seconds(pid):
    """User and system time of every thread of the process."""
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def last_frames(game):
    found = TRACE.findall(game.log())
    return int(found[-1][1]) if found else None


def frames_when_it_changes(game):
    """(wall time, frames) as soon as a new trace line comes."""
    before = last_frames(game)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        now = last_frames(game)
        if now is not None and now != before:
            return time.monotonic(), now
        time.sleep(0.02)
    fail('no new trace line within 10 s', game)


def main():
    exe, work = sys.argv[1], sys.argv[2]
    env = {'QUILL_TEST_TRACE': '1', 'QUILL_TEST_TRACE_STEPS': '3'}
    with GameDriver(exe, work, env=env) as game:
        game.start(['-window'])
        if game.client_size() != (800, 600):
            fail('the window is %ix%i, not 800x600' % game.client_size(), game)
        game.wait_log('state AFrontEndDemoState', timeout=60)
        time.sleep(3.0)  # past the first loading frames
        t0, f0 = frames_when_it_changes(game)
        c0 = cpu_seconds(game.game.pid)
        time.sleep(SECONDS)
        t1, f1 = frames_when_it_changes(game)
        c1 = cpu_seconds(game.game.pid)
        seconds = t1 - t0
        fps = (f1 - f0) / seconds
        print('frame pacing: %.1f frames a second, %.0f ms of processor time a second (all threads), '
              'over %.1f s' % (fps, (c1 - c0) * 1000.0 / seconds, seconds))
        if fps > MOST_FPS:
            fail('%.1f frames a second, more than %.0f' % (fps, MOST_FPS), game)
        if f1 <= f0:
            fail('no frames drawn', game)


if __name__ == '__main__':
    main()
