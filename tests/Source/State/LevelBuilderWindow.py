#!/usr/bin/env python3
"""The level builder in the running game, as a player meets it:

    LevelBuilderWindow.py <game executable> <work folder>

Windowed 1024 x 768: from the attract mode's footer the extras page opens
the builder ("mainmenu_extra", "extramenu_leditor"). "map-builder.txt" (a copy of the GUI map) shows the
panel "LevelBuilder" titled "_unnamed_" with 5 cells of
"LevelBuilder/piece_basick_" images; after TrackGroupNext "map-race.txt"
shows 9 "piece_race_" cells under another group name and the F11 shot
"shot-race.bmp" has the pictures inside SectionGrid; Escape leaves for the
attract mode ("map-attract.txt": the footer, no builder).
"""
import os
import shutil
import sys
import time
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp  # noqa: E402

PANEL = 'root_wnd/LevelBuilder'


def fail(message, game):
    print('FAIL: ' + message)
    print('--- Quillmoor.log')
    print(game.log())
    sys.exit(1)


def localised(work, key):
    """The text of a locale key in the game folder copy."""
    root = ElementTree.parse(os.path.join(work, 'locale', 'english.xml')).getroot()
    return next((e.get('Value') for e in root if e.get('Name') == key), key)


def keep_map(game, name):
    shutil.copyfile(game.map_path, os.path.join(game.work, name))
    return game.gui_map()


def cells(widgets, prefix):
    return [w for w in widgets.values()
            if w.path.startswith(PANEL + '/') and w.image.startswith('LevelBuilder/piece_' + prefix)]


def group_name(widgets):
    box = next((w for p, w in widgets.items() if p.endswith('/TrackGroupName')), None)
    return box.text if box else None


def wait_cells(game, prefix, count):
    return game.wait(lambda: len(cells(game.gui_map(), prefix)) == count or None,
                     '%i cells of %s pieces' % (count, prefix))


def open_builder(game, work):
    """The game in a 1024 x 768 window, the builder through the footer's
    extras page; the builder's panel."""
    game.start(['-window', '-r_DisplayWidth', '1024', '-r_DisplayHeight', '768'])
    game.wait_widget('root_wnd/FooterMenu')
    # The main menu's extra item, then the extras menu's builder item.
    for key in ('mainmenu_extra', 'extramenu_leditor'):
        text = localised(work, key)
        widget = game.wait(lambda: next((w for w in game.gui_map().values() if w.text == text), None), key)
        game.click_at(*widget.centre())
        time.sleep(0.5)
    return game.wait_widget(PANEL)


def main():
    exe, work = sys.argv[1], sys.argv[2]
    with GameDriver(exe, work) as game:
        panel = open_builder(game, work)
        wait_cells(game, 'basick_', 5)
        widgets = keep_map(game, 'map-builder.txt')
        if '_unnamed_' not in widgets[PANEL].text:
            fail('the panel is titled %r' % widgets[PANEL].text, game)
        basic = group_name(widgets)

        game.click(PANEL + '/TrackGroupNext')
        wait_cells(game, 'race_', 9)
        time.sleep(0.5)
        widgets = keep_map(game, 'map-race.txt')
        if group_name(widgets) == basic:
            fail('the group name stayed %r' % basic, game)
        shot = game.shot()
        shutil.copyfile(shot, os.path.join(work, 'shot-race.bmp'))
        width, height, pixel = read_bmp(shot)
        # The map is in client pixels, the shot in back-buffer pixels.
        at = game.shot_scale(width, height)
        grid = next(w for p, w in widgets.items() if p.endswith('/SectionGrid'))
        # Each race cell draws its picture: most of its pixels are no longer
        # the panel's plain background in the gap left of it.
        for cell in cells(widgets, 'race_'):
            if not (grid.x <= cell.x and cell.x + cell.w <= grid.x + grid.w + 1 and
                    grid.y <= cell.y and cell.y + cell.h <= grid.y + grid.h + 1):
                fail('cell %s lies outside SectionGrid' % cell.path, game)
            background = pixel(*at(cell.x - 3, cell.y + cell.h // 2))
            (x0, y0), (x1, y1) = at(cell.x, cell.y), at(cell.x + cell.w, cell.y + cell.h)
            drawn = sum(pixel(x, y) != background for y in range(y0 + 2, y1 - 2) for x in range(x0 + 2, x1 - 2))
            if drawn * 2 < (x1 - x0 - 4) * (y1 - y0 - 4):
                fail('cell %s shows no picture (%d of %d pixels differ from the background %s)' %
                     (cell.path, drawn, (x1 - x0 - 4) * (y1 - y0 - 4), background), game)
        del panel

        game.key('Escape')
        game.wait(lambda: PANEL not in game.gui_map() or None, 'the builder gone')
        game.wait_widget('root_wnd/FooterMenu')
        widgets = keep_map(game, 'map-attract.txt')
        if any(p.startswith(PANEL) for p in widgets):
            fail('the builder is still shown', game)
    print('PASS')


if __name__ == '__main__':
    main()
