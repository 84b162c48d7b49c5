#!/bin/sh
# The in-game HUD in the running game under Xvfb: a race against three
# computer drivers with the test profile's power-up, then a disposal puzzle,
# started by QUILL_TEST_GAME, traced by QUILL_TEST_TRACE, driven by xdotool
# through tests/Support/gamedriver.py and probed in F11 shots: the title
# text's colour, the rules HUD column against the imageset, the checkpoint
# arrow, the Tab scoreboard's backdrop and the radar. Shots are of the back
# buffer; GUI map places (client pixels) are scaled to it.
#   HudWindow.sh <game executable> <work folder>
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
exec python3 - "$HERE/../../Support" "$1" "$2" <<'PY'
import os
import re
import struct
import sys
import time
import zlib

sys.path.insert(0, sys.argv[1])
from gamedriver import GameDriver, read_bmp  # noqa: E402

GAME, WORK = sys.argv[2], sys.argv[3]
TRACE = re.compile(r'trace (\d+): state (\S+) paused (\d) phase (-?\d+) restart (-?\d+) result (-?\d+)')
# Style 1's steady colours, top and bottom.
ORANGE = ((255, 120, 10), (230, 100, 10))
# The checkpoint arrow's two colours.
ARROW = ((160, 0, 160), (100, 0, 0))


def traces(game):
    return [{'step': int(m.group(1)), 'state': m.group(2), 'paused': int(m.group(3)), 'phase': int(m.group(4)),
             'result': int(m.group(6))} for m in TRACE.finditer(game.log())]


def latest(game):
    found = traces(game)
    return found[-1] if found else {'step': 0}


def wait_trace(game, test, what, after=0, timeout=90):
    return game.wait(lambda: next((t for t in traces(game) if t['step'] > after and test(t)), None), what, timeout)


def wait_steps(game, steps):
    start = latest(game)['step']
    wait_trace(game, lambda t: t['step'] >= start + steps, '%d steps' % steps, start)


def check(condition, text, game):
    if not condition:
        raise AssertionError(text + '\n' + game.log()[-4000:])


def near(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def read_png(path):
    """(width, height, rows of RGBA tuples) of an 8-bit RGBA PNG."""
    with open(path, 'rb') as f:
        data = f.read()
    at, idat, width, height = 8, b'', 0, 0
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            assert depth == 8 and colour == 6, 'GameIcons.png is 8-bit RGBA'
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = previous[i]
            c = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        previous = line
    return width, height, rows


def icon_areas(game):
    with open(os.path.join(game.work, 'gui', 'imagesets', 'GameIcons.imageset'), encoding='utf-8') as f:
        text = f.read()
    return {m.group(1): tuple(int(m.group(i)) for i in (2, 3, 4, 5)) for m in re.finditer(
        r'<Image name="([^"]+)" xPos="(\d+)" yPos="(\d+)" width="(\d+)" height="(\d+)"', text)}


def back_buffer_rect(game, widget, width):
    """A GUI map rectangle (client pixels) in the shot's back-buffer pixels."""
    scale = width / game.gui_map()['root_wnd'].w
    return widget.x * scale, widget.y * scale, widget.w * scale, widget.h * scale


def check_column(game, names):
    """The rules HUD column: each icon at (10, 16 + 36 i) of the back buffer
    in the GUI map and its opaque texels there in the shot."""
    shot = read_bmp(game.shot())
    pixel = shot[2]
    areas = icon_areas(game)
    _, _, texels = read_png(os.path.join(game.work, 'gui', 'imagesets', 'GameIcons.png'))
    widgets = game.gui_map().values()
    for i, name in enumerate(names):
        y0 = 16 + 36 * i
        placed = [back_buffer_rect(game, w, shot[0]) for w in widgets if w.image == 'GameIcons/' + name]
        check(any(near(r, (10, y0, 32, 32), 1.5) for r in placed),
              'GameIcons/%s at (10, %d): %s' % (name, y0, placed), game)
        ax, ay, aw, ah = areas[name]
        opaque = wrong = 0
        for y in range(ah):
            for x in range(aw):
                texel = texels[ay + y][ax + x]
                if texel[3] >= 250:
                    opaque += 1
                    wrong += 0 if near(pixel(10 + x, y0 + y), texel[:3], 24) else 1
        print('%s: %d of %d opaque texels differ' % (name, wrong, opaque))
        check(opaque > 20 and wrong <= 8, '%s: %d of %d opaque texels differ' % (name, wrong, opaque), game)
    return shot


def orange_in_text(game, text):
    """Pixels of style 1's steady orange inside the window showing that
    text: the most of a few shots, as the row fades in and out."""
    widget = game.wait_text(text)
    best = 0
    for _ in range(6):
        width, height, pixel = read_bmp(game.shot())
        x0, y0, w, h = (int(v) for v in back_buffer_rect(game, widget, width))
        found = 0
        for y in range(max(y0, 0), min(y0 + h, height)):
            for x in range(max(x0, 0), min(x0 + w, width)):
                found += 1 if any(near(pixel(x, y), c, 30) for c in ORANGE) else 0
        best = max(best, found)
        if best >= 100:
            break
    return best


def race():
    env = {'QUILL_TEST_GAME': 'race01 race_lap3 3', 'QUILL_TEST_TRACE': '1'}
    with GameDriver(GAME, os.path.join(WORK, 'race'), env=env, timeout=90) as game:
        game.start(['-window', '-g_TestProfile', '1'])
        wait_trace(game, lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 1, 'the fly-by')
        game.key('space')
        wait_trace(game, lambda t: t['phase'] == 1 and t['paused'] == 0, 'phase 1')
        found = orange_in_text(game, 'Get ready!')
        print('get ready: %d orange pixels' % found)
        check(found >= 100, 'the get-ready row in style 1 orange (%d pixels)' % found, game)

        wait_trace(game, lambda t: t['phase'] == 2, 'phase 2')
        wait_steps(game, 30)
        check_column(game, ['Rank', 'Clock', 'Laps', 'PU_superstrength'])
        # The arrow blinks: one of a few shots shows one of its colours.
        arrow = 0
        for _ in range(6):
            width, _, pixel = read_bmp(game.shot())
            arrow = sum(1 for y in range(170) for x in range(0, width, 2)
                        if any(near(pixel(x, y), c, 12) for c in ARROW))
            if arrow >= 10:
                break
        print('arrow: %d pixels' % arrow)
        check(arrow >= 10, 'the checkpoint arrow in the top 170 rows (%d pixels)' % arrow, game)

        # Tab: the scoreboard's backdrop blends its rectangle half with
        # 0x323232 and leaves the bottom band alone.
        width, height, plain = read_bmp(game.shot())
        game.xdotool('keydown', '--window', game.window, 'Tab')
        try:
            wait_steps(game, 10)
            _, _, tabbed = read_bmp(game.shot())
        finally:
            game.xdotool('keyup', '--window', game.window, 'Tab')
        inside = outside = blended = kept = 0
        for y in range(0, height, 4):
            for x in range(0, width, 4):
                a, b = plain(x, y), tabbed(x, y)
                if 0.1 * width + 4 <= x < 0.9 * width - 4 and 0.2 * height + 4 <= y < 0.8 * height - 4:
                    inside += 1
                    blended += 1 if near(b, [(c + 0x32) / 2 for c in a], 10) else 0
                elif y >= 0.8 * height + 4:
                    outside += 1
                    kept += 1 if near(a, b, 10) else 0
        print('tab: %d of %d blended, %d of %d kept' % (blended, inside, kept, outside))
        check(blended >= 0.7 * inside, 'the backdrop blends %d of %d pixels' % (blended, inside), game)
        check(kept >= 0.8 * outside, 'the bottom band keeps %d of %d pixels' % (kept, outside), game)


def puzzle():
    env = {'QUILL_TEST_GAME': 'puzzle01 puzzle_disposal_5min 0', 'QUILL_TEST_TRACE': '1'}
    with GameDriver(GAME, os.path.join(WORK, 'puzzle'), env=env, timeout=90) as game:
        game.start(['-window'])
        wait_trace(game, lambda t: t['phase'] == 2, 'phase 2')
        wait_steps(game, 30)
        width, _, _ = check_column(game, ['Clock', 'Lives', 'Object'])
        radar = [back_buffer_rect(game, w, width) for w in game.gui_map().values() if w.image == 'GameIcons/Radar']
        check(any(near(r[:2], (width - 138, 10), 1.5) for r in radar),
              'the radar at (%d, 10): %s' % (width - 138, radar), game)
        # One key at a time: a cheat takes at most one key per step.
        for c in '.plumfeather':
            game.key('period' if c == '.' else c)
            time.sleep(0.25)
        wait_trace(game, lambda t: t['phase'] == 3, 'phase 3')
        found = orange_in_text(game, 'Completed')
        print('completed: %d orange pixels' % found)
        check(found >= 100, 'the result row in style 1 orange (%d pixels)' % found, game)


race()
puzzle()
print('HudWindow passed')
PY
