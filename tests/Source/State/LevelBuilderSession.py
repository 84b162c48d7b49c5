#!/usr/bin/env python3
"""A whole level-builder session in the running game, as a player meets it:

    LevelBuilderSession.py <game executable> <rmtool> <work folder>

Windowed 1024 x 768, no character. The builder from the extras page builds
race02's ten pieces (race_start and AddSection, then each cell and Enter;
the loop closes by itself), adds a "bouncepad" model through Shift and a
right click and names it "pad1" on the user-data tab; Props and Open keep
the race preselected; Save As "E2E Track!" writes "levels/map_e2etrack.rlvl".
F3 writes the level shot ("levels/map_e2etrack.bmp", 128 x 128, and its
".jpg"); Save backs up the file before it ("levels/backup/map_e2etrack_000.rlvl").
F4 runs the race against two computer jeeps: once the countdown is over Up
is held 4 s with F11 at its start and end ("shot-run1.bmp", "shot-run2.bmp"
differ); Escape and "sppopmenu_quit" bring the builder back titled
"e2etrack" ("map-back.txt"). Escape, "mainmenu_singlerace", the e2etrack
tile (its own picture) and Start run the race ("shot-race.bmp"). Then the
level tool finds no problem in the level: 10 rooms, the first with both
portals joined, game types "race*", the pad with its model and name; the
log holds no critical error.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from LevelBuilderWindow import PANEL, fail, keep_map, localised  # noqa: E402
from LevelBuilderEditWindow import USER_DATA_LIST, cell, item, outside_every_window, start_race  # noqa: E402

RACE02 = ['race_rampup', 'race_left', 'race_check', 'race_left', 'race_rampdown', 'race_check', 'race_left',
          'race_straight', 'race_left']
USER_DATA = PANEL + '/MainTab/__auto_TabPane__/UserData'
TRACE = re.compile(r'trace (\d+): state (\S+) paused (\d) phase (-?\d+)')
PLAYER = re.compile(r'trace (\d+): player (\d+) unit')


def traces(game):
    return [{'step': int(m.group(1)), 'state': m.group(2), 'paused': int(m.group(3)), 'phase': int(m.group(4))}
            for m in TRACE.finditer(game.log())]


def wait_trace(game, test, what, after=0, timeout=90):
    return game.wait(lambda: next((t for t in traces(game) if t['step'] > after and test(t)), None), what, timeout)


def last_step(game):
    found = traces(game)
    return found[-1]['step'] if found else 0


def play(game, what):
    """Waits for the race (skipping the fly-by) and its countdown's end."""
    after = last_step(game)
    first = wait_trace(game, lambda t: t['state'] == 'AThirdPersonGameState', what, after)
    if first['paused']:
        game.key('space')
    return wait_trace(game, lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 0 and
                      t['phase'] == 2, what + ' after its countdown', first['step'])


def add_piece(game, piece, added):
    """The piece's cell, then Enter once the game has stepped on from the
    click (in one step the key could add the cell chosen before); done when
    the level is rebuilt with it: each rebuild names the pieces after the
    first "model_0" on."""
    name = "unique form 'model_%d'" % added
    before = game.log().count(name)
    game.click_at(*cell(game, piece).centre())
    wait_trace(game, lambda t: True, 'steps after choosing ' + piece, last_step(game) + 3)
    game.key('Return')
    game.wait(lambda: game.log().count(name) > before or None, 'the level rebuilt with ' + piece)


def menu(game, popup, entry):
    game.click(PANEL + '/Menu/' + popup)
    time.sleep(0.3)
    game.click_at(*game.wait_widget_ending('/' + entry).centre())
    time.sleep(0.5)


def file_in(work, *parts):
    return os.path.join(work, *parts)


def wait_file(game, path):
    game.wait(lambda: os.path.exists(path) and os.path.getsize(path) > 0 or None, path)
    return path


def jpeg_size(path):
    with open(path, 'rb') as f:
        data = f.read()
    at = 2
    while at + 9 < len(data):
        marker, length = data[at + 1], struct.unpack('>H', data[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack('>HH', data[at + 5:at + 9])
            return width, height
        at += 2 + length
    return None


def shift_right_click(game, at):
    game.move(*at)
    time.sleep(0.2)
    game.xdotool('keydown', '--window', game.window, 'shift')
    time.sleep(0.3)
    game.xdotool('mousedown', '--window', game.window, 3)
    time.sleep(0.2)
    game.xdotool('mouseup', '--window', game.window, 3)
    time.sleep(0.3)
    game.xdotool('keyup', '--window', game.window, 'shift')


def list_items(game):
    """The user-data list's visible items by index."""
    found = {}
    for path, widget in game.gui_map().items():
        if path.startswith(USER_DATA_LIST + '#'):
            found[int(path.split('#')[1])] = widget
    return found


def name_the_pad(game, work):
    """The user-data tab: the pad's UnitName entry, typed "pad1"."""
    tab = localised(work, 'lvlbld_tab_userdata')
    widget = game.wait(lambda: next((w for p, w in game.gui_map().items()
                                     if p.startswith(PANEL + '/MainTab') and w.text == tab), None),
                       'the user-data tab')
    game.click_at(*widget.centre())
    game.wait_widget(USER_DATA_LIST)

    def unit_name():
        items = list_items(game)
        model = next((i for i, w in items.items() if w.text == '  Model = "bouncepad"'), None)
        if model is None:
            return None
        return next((items[i] for i in sorted(items) if i > model and items[i].text == '  UnitName = ""'), None)
    # Down a line a click until the entry shows (a loaded machine's game
    # takes the clicks slowly).
    entry = unit_name() or game.click_until(USER_DATA_LIST + '/__auto_vscrollbar__/__auto_incbtn__', unit_name,
                                            'the pad\'s UnitName entry', timeout=90, every=0.3)
    game.click_at(*entry.centre())
    time.sleep(0.3)
    game.click(USER_DATA + '/UserDataValue')
    game.type('pad1')
    time.sleep(2.0)


def rmtool(tool, work, *args):
    run = subprocess.run([tool, '--game', work] + list(args), capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout + run.stderr


def check_level(tool, work, game):
    code, text = rmtool(tool, work, 'check', 'e2etrack')
    if code != 0 or '0 problems' not in text:
        fail('rmtool check e2etrack:\n' + text, game)
    code, text = rmtool(tool, work, 'dump', 'e2etrack')
    lines = text.splitlines()
    rooms = [line for line in lines if 'RMRoom #' in line]
    if code != 0 or len(rooms) != 10:
        fail('rmtool dump e2etrack shows %d rooms:\n%s' % (len(rooms), text), game)
    if 'portals=2 joined=2' not in rooms[0]:
        fail('the first room is not joined on both portals: ' + rooms[0], game)
    if not lines or 'game types "race*"' not in lines[0]:
        fail('the level\'s game types: ' + (lines[0] if lines else ''), game)
    if not any('Model="bouncepad"' in line and 'UnitName="pad1"' in line for line in lines):
        fail('no entity with Model "bouncepad" and UnitName "pad1":\n' + text, game)


def main():
    exe, tool, work = sys.argv[1], sys.argv[2], sys.argv[3]
    with GameDriver(exe, work, env={'QUILL_TEST_TRACE': '1'}, timeout=90) as game:
        # 1. The race group: race02's pieces, the loop closing by itself.
        start_race(game, work, lambda: wait_trace(game, lambda t: True, 'steps after choosing race_start',
                                                  last_step(game) + 3))
        for added, piece in enumerate(RACE02):
            add_piece(game, piece, added)

        # 2. Shift with a right click: the model entity, named on the
        # user-data tab.
        at = outside_every_window(game.gui_map())
        if not at:
            fail('no point of the 3D view is free of windows', game)
        shift_right_click(game, at)
        game.click_at(*item(game, 'model...').centre())
        time.sleep(0.3)
        game.click_at(*item(game, 'bouncepad').centre())
        time.sleep(1.5)
        name_the_pad(game, work)

        # 3. The properties with the race preselected; Save As.
        menu(game, 'MenuLevel', 'MenuProps')
        game.click('root_wnd/LvlBld_Props/Open')
        game.wait(lambda: 'root_wnd/LvlBld_Props' not in game.gui_map() or None, 'the properties closed')
        menu(game, 'MenuLevel', 'MenuSaveAs')
        game.click('root_wnd/LvlBld_SaveAs/Name')
        game.type('E2E Track!')
        time.sleep(0.3)
        game.click('root_wnd/LvlBld_SaveAs/Open')
        level = file_in(work, 'levels', 'map_e2etrack.rlvl')
        wait_file(game, level)

        # 4. The level shot, then Save with its backup.
        game.key('F3')
        bmp = wait_file(game, file_in(work, 'levels', 'map_e2etrack.bmp'))
        jpg = wait_file(game, file_in(work, 'levels', 'map_e2etrack.jpg'))
        time.sleep(0.5)
        width, height, _ = read_bmp(bmp)
        if (width, height) != (128, 128) or jpeg_size(jpg) != (128, 128):
            fail('the level shot is %dx%d, its picture %s' % (width, height, jpeg_size(jpg)), game)
        with open(level, 'rb') as f:
            before = f.read()
        menu(game, 'MenuLevel', 'MenuSave')
        backup = wait_file(game, file_in(work, 'levels', 'backup', 'map_e2etrack_000.rlvl'))
        time.sleep(0.3)
        with open(backup, 'rb') as f:
            if f.read() != before:
                fail('the backup is not the file before the save', game)

        # 5. The test run against two computer jeeps.
        game.key('F4')
        racing = play(game, 'the test run')
        others = game.wait(lambda: {int(m.group(2)) for m in PLAYER.finditer(game.log())
                                    if int(m.group(1)) >= racing['step']} or None, 'the other players')
        if len(others) != 2:
            fail('the test run has %d other players' % len(others), game)
        game.xdotool('keydown', '--window', game.window, 'Up')
        try:
            shutil.copyfile(game.shot(), file_in(work, 'shot-run1.bmp'))
            time.sleep(4.0)
            shutil.copyfile(game.shot(), file_in(work, 'shot-run2.bmp'))
        finally:
            game.xdotool('keyup', '--window', game.window, 'Up')
        with open(file_in(work, 'shot-run1.bmp'), 'rb') as a, open(file_in(work, 'shot-run2.bmp'), 'rb') as b:
            if a.read() == b.read():
                fail('the jeep did not move: the two shots are the same', game)
        game.key('Escape')
        quit_text = localised(work, 'sppopmenu_quit')
        game.click_at(*game.wait(lambda: next((w for w in game.gui_map().values() if w.text == quit_text), None),
                                 'the popup\'s quit').centre())
        game.wait(lambda: PANEL in game.gui_map() and 'e2etrack' in game.gui_map()[PANEL].text or None,
                  'the builder titled e2etrack')
        keep_map(game, 'map-back.txt')

        # 6. The level in the single race's level choice, with its picture.
        time.sleep(1.0)
        game.key('Escape')
        game.wait_widget('root_wnd/FooterMenu')
        single = localised(work, 'mainmenu_singlerace')
        game.click_at(*game.wait(lambda: next((w for w in game.gui_map().values() if w.text == single), None),
                                 'mainmenu_singlerace').centre())
        tile = game.wait(lambda: next((w for w in game.gui_map().values()
                                       if w.image.startswith('LevelPicture') and w.image.endswith('/map_e2etrack')),
                                      None), 'the map_e2etrack tile with its picture')
        game.click_at(*tile.centre())
        time.sleep(0.5)
        game.click('root_wnd/SelectLevel/Start')
        play(game, 'the single race')
        time.sleep(1.0)
        shutil.copyfile(game.shot(), file_in(work, 'shot-race.bmp'))
        log = game.log()
        if 'Critical error' in log:
            fail('the log has a critical error', game)
    check_level(tool, work, game)
    print('PASS')


if __name__ == '__main__':
    main()
