#!/usr/bin/env python3
"""The GUI in the running game, driven by tests/Support/gamedriver.py:

    GameDriver.py <game executable> <work folder>

The game runs windowed with the check dialog "GuiCheck" (from a package
written into its folder copy). CEGUI.log names the skin and both imagesets
and holds no exception; two F11 shots with the pointer at two places show
the GUI arrow moving with it (front end: cursor mode 2); a click on the
dialog's button, found through the GUI map, latches (the game logs it).
"""
import os
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp  # noqa: E402

LAYOUT = '''<?xml version="1.0" ?>
<GUILayout version="4">
    <Window type="TaharezLook/FrameWindow" name="GuiCheck">
        <Property name="Position" value="{{0,40},{0,40}}" />
        <Property name="Size" value="{{0,300},{0,200}}" />
        <Window type="TaharezLook/Button" name="Press">
            <Property name="Position" value="{{0,60},{0,80}}" />
            <Property name="Size" value="{{0,160},{0,50}}" />
        </Window>
    </Window>
</GUILayout>
'''


def fail(message, game):
    print('FAIL: ' + message)
    print('--- Quillmoor.log')
    print(game.log())
    sys.exit(1)


def changed(a, b, box):
    (_, _, pa), (_, _, pb) = a, b
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1)
               if max(abs(p - q) for p, q in zip(pa(x, y), pb(x, y))) > 40)


def main():
    exe, work = sys.argv[1], sys.argv[2]
    with GameDriver(exe, work, env={'QUILL_TEST_GUI_CHECK': '1'}) as game:
        game.prepare_folder()
        with zipfile.ZipFile(os.path.join(work, 'guicheck.pak'), 'w') as pak:
            pak.writestr('gui/layouts/guicheck.xml', LAYOUT)
        game.start(['-window'], prepare=False)
        press = game.wait_widget('root_wnd/GuiCheck/Press')

        with open(os.path.join(work, 'CEGUI.log'), encoding='utf-8', errors='replace') as f:
            log = f.read()
        for name in ('TaharezLook', 'GameIcons', 'Title'):
            if name not in log:
                fail('CEGUI.log does not name ' + name, game)
        if 'Exception' in log:
            fail('CEGUI.log holds an exception', game)

        geometry = game.xdotool('getwindowgeometry', game.window)
        size = [line for line in geometry.splitlines() if 'Geometry' in line][0].split()[-1]
        client_w, client_h = (int(v) for v in size.split('x'))
        spots = [(client_w * 3 // 4, client_h * 3 // 4), (client_w * 3 // 4, client_h // 4)]
        shots = []
        for x, y in spots:
            game.move(x, y)
            time.sleep(0.5)
            shots.append(read_bmp(game.shot()))
        width, height, _ = shots[0]
        sx, sy = width / client_w, height / client_h

        def box(spot):
            x, y = int(spot[0] * sx), int(spot[1] * sy)
            return x, y, min(width, x + int(12 * sx)), min(height, y + int(12 * sy))
        near = [changed(shots[0], shots[1], box(s)) for s in spots]
        far = changed(shots[0], shots[1], box((client_w // 8, client_h * 7 // 8)))
        if min(near) < 10 or far > 2:
            fail('the arrow does not follow the pointer (changed near %s, far %d)' % (near, far), game)

        game.click('root_wnd/GuiCheck/Press')
        game.wait_log('GuiCheck clicked', timeout=20)
        print('arrow follows the pointer; the click on %s latched' % press.path)


if __name__ == '__main__':
    main()
