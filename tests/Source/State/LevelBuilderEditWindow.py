#!/usr/bin/env python3
"""Editing in the level builder of the running game, as a player meets it:

    LevelBuilderEditWindow.py <game executable> <work folder>

Windowed 1024 x 768: the builder from the extras page, the race group, the
race_start cell and AddSection, the race_straight cell and Enter. The F11
shot "shot-two.bmp" (the default camera tilted up a little) shows the
joined portals in the linked colour (0x96, 0x46, 0x00) and the selected
free portal blinking in green. Shift with a right click on the 3D view opens the entity menu;
"model..." and then "bouncepad" add the entity, and the user-data tab
("map-entity.txt") lists its Model.
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from LevelBuilderWindow import PANEL, fail, keep_map, localised, open_builder  # noqa: E402

USER_DATA_LIST = PANEL + '/MainTab/__auto_TabPane__/UserData/UserDataList'
LINKED = (0x96, 0x46, 0x00)
ENOUGH = 30
NEAR = 8


def cell(game, piece):
    return game.wait(lambda: next((w for w in game.gui_map().values()
                                   if w.path.startswith(PANEL + '/') and
                                   w.image == 'LevelBuilder/piece_' + piece), None), 'the cell of ' + piece)


def item(game, text):
    """A visible list item of that text."""
    return game.wait(lambda: next((w for p, w in game.gui_map().items() if '#' in p and w.text == text), None),
                     'the item ' + repr(text))


def start_race(game, work, settle=lambda: time.sleep(0.3)):
    """The builder opened, the race group chosen, its start piece added as
    the level's first section. settle runs between the cell's click and
    AddSection (in one step AddSection could take the cell chosen before)."""
    open_builder(game, work)
    cell(game, 'basick_s')
    game.click(PANEL + '/TrackGroupNext')
    game.click_at(*cell(game, 'race_start').centre())
    settle()
    game.click(PANEL + '/AddSection')
    time.sleep(1.0)


def outside_every_window(widgets):
    """A point of the 3D view that no window of the map covers."""
    windows = [w for p, w in widgets.items() if p != 'root_wnd' and '#' not in p]
    for y in range(300, 700, 20):
        for x in range(1000, 400, -20):
            if not any(w.x <= x < w.x + w.w and w.y <= y < w.y + w.h for w in windows):
                return x, y
    return None


def main():
    exe, work = sys.argv[1], sys.argv[2]
    with GameDriver(exe, work) as game:
        # The race group, its start and AddSection, then a straight and Enter.
        start_race(game, work)
        game.click_at(*cell(game, 'race_straight').centre())
        time.sleep(0.3)
        game.key('Return')
        time.sleep(1.5)

        # The new straight's free exit stands at the top edge of the default
        # view: a middle click gives the 3D view the keyboard and Up tilts
        # the camera a little upwards.
        at = outside_every_window(game.gui_map())
        if not at:
            fail('no point of the 3D view is free of windows', game)
        game.click_at(*at, button=2)
        game.hold(['Up'], 0.3)
        time.sleep(0.5)
        shot = game.shot()
        shutil.copyfile(shot, os.path.join(work, 'shot-two.bmp'))
        width, height, pixel = read_bmp(shot)
        linked = blink = 0
        for y in range(height):
            for x in range(width):
                r, g, b = pixel(x, y)
                # Distance fog moves far lines by a few units.
                linked += all(abs(c - w) <= NEAR for c, w in zip((r, g, b), LINKED))
                blink += r <= 3 * NEAR and b <= 3 * NEAR and g >= 0x64
        if linked < ENOUGH or blink < ENOUGH:
            fail('shot-two.bmp has %d pixels of the linked portal colour and %d of the selected portal\'s blink'
                 % (linked, blink), game)

        # Shift with a right click on the 3D view: the entity menu.
        game.move(*at)
        time.sleep(0.2)
        game.xdotool('keydown', '--window', game.window, 'shift')
        time.sleep(0.3)
        game.xdotool('mousedown', '--window', game.window, 3)
        time.sleep(0.2)
        game.xdotool('mouseup', '--window', game.window, 3)
        time.sleep(0.3)
        game.xdotool('keyup', '--window', game.window, 'shift')
        game.click_at(*item(game, 'model...').centre())
        time.sleep(0.3)
        game.click_at(*item(game, 'bouncepad').centre())
        time.sleep(1.5)

        # The user-data tab lists the new entity's model.
        tab = localised(work, 'lvlbld_tab_userdata')
        widget = game.wait(lambda: next((w for p, w in game.gui_map().items()
                                         if p.startswith(PANEL + '/MainTab') and w.text == tab), None),
                           'the user-data tab')
        game.click_until(widget.centre(), lambda: game.gui_map().get(USER_DATA_LIST), 'the user-data list')
        # The new entity's group comes last: the list is scrolled to it.
        wanted = '  Model = "bouncepad"'

        def listed():
            return next((w for p, w in game.gui_map().items()
                         if p.startswith(USER_DATA_LIST + '#') and w.text == wanted), None)
        for _ in range(80):
            if listed():
                break
            game.click(USER_DATA_LIST + '/__auto_vscrollbar__/__auto_incbtn__')
        game.wait(listed, 'the item %r in the user-data list' % wanted, 5)
        keep_map(game, 'map-entity.txt')
    print('PASS')


if __name__ == '__main__':
    main()
