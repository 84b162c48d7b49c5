#!/usr/bin/env python3
"""The level builder's first piece, save and level picture in the running
game, as a player meets them:

    LevelBuilderSaveWindow.py <game executable> <work folder>

Windowed 1024 x 768. The builder from the extras page; race_start added as
the first section: the start camera shows it, so that most of the 3D view
right of the panel changes in its middle but not at its bottom, below the
piece's near edge ("shot-empty.bmp", "shot-piece.bmp"). Save As
shows its dialog ("shot-saveas.bmp"); "mytrack" typed and Save write
"levels/map_mytrack.rlvl" and its picture "levels/map_mytrack.jpg"
(128 x 128) without F3. Escape, "mainmenu_singlerace": the mytrack tile
shows that picture, and the log never missed it.
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from LevelBuilderWindow import PANEL, fail, localised, open_builder  # noqa: E402
from LevelBuilderEditWindow import cell  # noqa: E402
from LevelBuilderSession import file_in, jpeg_size, menu, wait_file  # noqa: E402


def keep_shot(game, name):
    path = file_in(game.work, name)
    shutil.copyfile(game.shot(), path)
    return read_bmp(path)


def changed_share(before, after, box):
    """The share of sampled pixels inside box (x0, y0, x1, y1) that differ."""
    _, _, a = before
    _, _, b = after
    samples = [(x, y) for y in range(box[1], box[3], 6) for x in range(box[0], box[2], 6)]
    return sum(a(x, y) != b(x, y) for x, y in samples) / max(len(samples), 1)


def main():
    exe, work = sys.argv[1], sys.argv[2]
    with GameDriver(exe, work, timeout=90) as game:
        # 1. The first piece, in view of the start camera.
        open_builder(game, work)
        cell(game, 'basick_s')
        time.sleep(1.0)
        empty = keep_shot(game, 'shot-empty.bmp')
        game.click(PANEL + '/TrackGroupNext')
        game.click_at(*cell(game, 'race_start').centre())
        game.click(PANEL + '/AddSection')
        time.sleep(1.5)
        game.move(1000, 750)
        time.sleep(0.5)
        piece = keep_shot(game, 'shot-piece.bmp')
        width, height, _ = piece
        at = game.shot_scale(width, height)
        panel = game.gui_map()[PANEL]
        left, _ = at(panel.x + panel.w + 10, 0)
        # Seen from outside: the piece in the middle, its near edge above
        # the bottom of the view (a camera inside sees floor there).
        share = changed_share(empty, piece, (left, height // 3, width, height * 2 // 3))
        below = changed_share(empty, piece, (left, height * 7 // 8, width, height))
        print('the first piece changed %.0f%% of the middle and %.0f%% of the bottom' % (share * 100, below * 100))
        if share < 0.3 or below > 0.05:
            fail('the start camera does not show the first piece from outside (%.0f%% of the middle and %.0f%% '
                 'of the bottom changed)' % (share * 100, below * 100), game)

        # 2. Save As with its dialog; the level and its picture.
        menu(game, 'MenuLevel', 'MenuSaveAs')
        game.wait_widget('root_wnd/LvlBld_SaveAs/NameLabel')
        time.sleep(0.5)
        keep_shot(game, 'shot-saveas.bmp')
        game.click('root_wnd/LvlBld_SaveAs/Name')
        game.type('mytrack')
        time.sleep(0.3)
        game.click('root_wnd/LvlBld_SaveAs/Open')
        wait_file(game, file_in(work, 'levels', 'map_mytrack.rlvl'))
        picture = wait_file(game, file_in(work, 'levels', 'map_mytrack.jpg'))
        time.sleep(0.5)
        if jpeg_size(picture) != (128, 128):
            fail('the level picture is %s' % (jpeg_size(picture),), game)

        # 3. The level choice shows it.
        game.wait(lambda: '*' not in game.gui_map()[PANEL].text or None, 'the level saved')
        game.key('Escape')
        game.wait_widget('root_wnd/FooterMenu')
        single = localised(work, 'mainmenu_singlerace')
        game.click_at(*game.wait(lambda: next((w for w in game.gui_map().values() if w.text == single), None),
                                 'mainmenu_singlerace').centre())
        game.wait(lambda: next((w for w in game.gui_map().values()
                                if w.image.startswith('LevelPicture') and w.image.endswith('/map_mytrack')), None),
                  'the map_mytrack tile with its picture')
        time.sleep(1.0)
        keep_shot(game, 'shot-choice.bmp')
        if "levels/map_mytrack.jpg'" in game.log():
            fail('the log missed the picture', game)
    print('PASS')


if __name__ == '__main__':
    main()
