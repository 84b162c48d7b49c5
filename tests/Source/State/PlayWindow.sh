#!/bin/sh
# The play state in the running game under Xvfb: a race against three
# computer drivers started by QUILL_TEST_GAME, traced by QUILL_TEST_TRACE and
# driven by xdotool through tests/Support/gamedriver.py: the fly-by, driving
# and steering, the popup menu, a cheat, retry and quit; then a puzzle won by
# its cheat and left after its results.
#   PlayWindow.sh <game executable> <work folder>
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
exec python3 - "$HERE/../../Support" "$1" "$2" <<'PY'
import math
import os
import re
import sys

sys.path.insert(0, sys.argv[1])
from gamedriver import GameDriver, read_bmp  # noqa: E402

GAME, WORK = sys.argv[2], sys.argv[3]
TRACE = re.compile(r'trace (\d+): state (\S+) paused (\d) phase (-?\d+) restart (-?\d+) result (-?\d+) '
                   r'unit (\S+) (\S+) (\S+) heading (\S+) camera \S+ \S+ \S+ cheats 0x([0-9a-f]+)')


# Steps between traces: fine enough to follow typed keys.
TRACE_STEPS = 5


def traces(game):
    found = []
    for m in TRACE.finditer(game.log()):
        unit = None if m.group(7) == '-' else tuple(float(m.group(i)) for i in (7, 8, 9))
        found.append({'step': int(m.group(1)), 'state': m.group(2), 'paused': int(m.group(3)),
                      'phase': int(m.group(4)), 'restart': int(m.group(5)), 'result': int(m.group(6)),
                      'unit': unit, 'heading': None if m.group(10) == '-' else float(m.group(10)),
                      'cheats': int(m.group(11), 16)})
    return found


def wait_trace(game, test, what, after=0, timeout=60):
    return game.wait(lambda: next((t for t in traces(game) if t['step'] > after and test(t)), None), what, timeout)


def latest(game):
    all_traces = traces(game)
    return all_traces[-1] if all_traces else {'step': 0}


def turn(before, after):
    return (after - before + 180.0) % 360.0 - 180.0


def hold_steps(game, keys, steps, until=None):
    """Holds the keys for at least that many game steps (a loaded machine
    steps slower than real time), or with `until` for at most that many
    steps or until a trace meets it."""
    start = latest(game)['step']
    for key in keys:
        game.xdotool('keydown', '--window', game.window, key)
    try:
        return wait_trace(game, lambda t: t['step'] >= start + steps or (until is not None and until(t)),
                          '%d steps' % steps, start)
    finally:
        for key in reversed(keys):
            game.xdotool('keyup', '--window', game.window, key)


def type_slowly(game, text):
    # One key at a time, the next only after the game has stepped on: the
    # cheat codes take at most one new key per input snapshot, and a loaded
    # machine steps slowly.
    for c in text:
        before = latest(game)['step']
        game.key('period' if c == '.' else c)
        wait_trace(game, lambda t: True, 'steps after the key %r' % c, before + 2 * TRACE_STEPS)


def check(condition, text, game):
    if not condition:
        raise AssertionError(text + '\n' + game.log()[-4000:])


def race():
    env = {'QUILL_TEST_GAME': 'race01 race_lap3 3', 'QUILL_TEST_TRACE': '1',
           'QUILL_TEST_TRACE_STEPS': str(TRACE_STEPS)}
    with GameDriver(GAME, os.path.join(WORK, 'race'), env=env, timeout=90) as game:
        game.start(['-window'])
        wait_trace(game, lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 1, 'the fly-by')
        game.key('space')
        here = latest(game)['step']
        wait_trace(game, lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 0, 'play', here)
        wait_trace(game, lambda t: t['phase'] == 2 and t['unit'], 'phase 2', timeout=60)
        # The computer drivers leave the start first.
        wait_trace(game, lambda t: True, '120 steps', latest(game)['step'] + 119)
        # Up for 90 steps.
        start = wait_trace(game, lambda t: True, 'a trace', latest(game)['step'])
        hold_steps(game, ['Up'], 90)
        wait_trace(game, lambda t: True, 'a trace', latest(game)['step'])
        distance = max(math.dist(start['unit'], t['unit']) for t in traces(game)
                       if t['step'] > start['step'] and t['unit'])
        check(distance >= 10.0, 'the jeep moved %.1f' % distance, game)
        # Back down the straight.
        hold_steps(game, ['Down'], 75)
        # Steering: the largest turn seen during the hold. A jeep that meets a
        # wall or kerb with the side it turns to cannot turn there: it backs
        # away, steering the other way, and tries again, as a player would;
        # one caught fast (it did not move at all) is given up with Backspace
        # and tried again where it is put back.
        for key, sign in (('Left', 1), ('Right', -1)):
            other = 'Right' if key == 'Left' else 'Left'
            change = 0.0
            for attempt in range(4):
                before = wait_trace(game, lambda t: True, 'a trace', latest(game)['step'])
                hold_steps(game, ['Up', key], 150,
                           lambda t: t['heading'] is not None and turn(before['heading'], t['heading']) * sign >= 20.0)
                wait_trace(game, lambda t: True, 'a trace', latest(game)['step'])
                seen = [t for t in traces(game) if t['step'] > before['step'] and t['heading'] is not None]
                change = max((turn(before['heading'], t['heading']) * sign for t in seen), default=0.0)
                moved = max((math.dist(before['unit'], t['unit']) for t in seen if t['unit'] and before['unit']),
                            default=0.0)
                if change < 15.0 and moved < 0.5:
                    print('%s: the jeep is caught at %s, given up' % (key, before['unit']))
                    game.key('BackSpace')
                    caught = latest(game)
                    wait_trace(game, lambda t: t['unit'] and math.dist(t['unit'], before['unit']) > 2.0,
                               'the jeep put back', caught['step'])
                    continue
                # Back off the wall the turn may have ended at.
                hold_steps(game, ['Down', other] if change < 15.0 else ['Down'], 60 if change < 15.0 else 45)
                if change >= 15.0:
                    break
            check(change >= 15.0, '%s turned the heading by %.1f' % (key, change * sign), game)
        # The popup pauses the game and shows its three buttons.
        game.key('Escape')
        first = wait_trace(game, lambda t: t['state'] == 'APopupMenuState' and t['paused'] == 1, 'the popup')
        second = wait_trace(game, lambda t: True, 'a trace', first['step'])
        check(second['state'] == 'APopupMenuState' and first['unit'] == second['unit'], 'paused under the popup', game)
        width, height, pixel = read_bmp(game.shot())
        for share in (0.36, 0.45, 0.54):
            y = int(height * share)
            inside, outside = pixel(width // 2, y), pixel(width // 8, y)
            check(inside != outside, 'a button at %d%% of the height' % int(share * 100), game)
        game.key('Escape')
        wait_trace(game, lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 0, 'back in play',
                   latest(game)['step'])
        # A cheat, on and off again.
        type_slowly(game, '.bramble')
        game.wait_log('Cheat 7 activated')
        wait_trace(game, lambda t: t['cheats'] == 0x81, 'cheats 0x81', latest(game)['step'])
        type_slowly(game, '.bramble')
        wait_trace(game, lambda t: t['cheats'] == 0x1, 'low gravity cleared', latest(game)['step'])
        # Retry: a new game, its cheats cleared.
        restart = latest(game)['restart']
        game.key('Escape')
        wait_trace(game, lambda t: t['state'] == 'APopupMenuState', 'the popup', latest(game)['step'])
        game.click('root_wnd/FrontEndMenu/Choice2')
        again = wait_trace(game, lambda t: t['state'] == 'AThirdPersonGameState' and t['cheats'] == 0 and
                           t['restart'] != restart, 'the restarted game', latest(game)['step'])
        print('restart count %d -> %d' % (restart, again['restart']))
        # Quit to the front end.
        game.key('space')
        wait_trace(game, lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 0, 'play',
                   latest(game)['step'])
        game.key('Escape')
        wait_trace(game, lambda t: t['state'] == 'APopupMenuState', 'the popup', latest(game)['step'])
        game.click('root_wnd/FrontEndMenu/Choice1')
        wait_trace(game, lambda t: t['state'].startswith('AFrontEnd'), 'a front-end state', latest(game)['step'])


def puzzle():
    env = {'QUILL_TEST_GAME': 'puzzle01 puzzle_disposal_5min 0', 'QUILL_TEST_TRACE': '1',
           'QUILL_TEST_TRACE_STEPS': str(TRACE_STEPS)}
    with GameDriver(GAME, os.path.join(WORK, 'puzzle'), env=env, timeout=90) as game:
        game.start(['-window'])
        wait_trace(game, lambda t: t['phase'] == 2, 'phase 2')
        type_slowly(game, '.plumfeather')
        won = wait_trace(game, lambda t: t['phase'] == 3 and t['result'] == 4, 'phase 3 with bronze')
        # A second and more of phase 3.
        wait_trace(game, lambda t: True, 'a second of results', won['step'] + 45)
        game.key('space')
        left = wait_trace(game, lambda t: t['state'].startswith('AFrontEnd'), 'the front end', won['step'])
        check(left['cheats'] == 0x1, 'the cheated flag stays in the front end', game)


race()
puzzle()
print('PlayWindow passed')
PY
