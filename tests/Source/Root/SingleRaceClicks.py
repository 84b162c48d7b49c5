#!/usr/bin/env python3
"""A single race from the attract mode, driven by tests/Support/gamedriver.py:

    SingleRaceClicks.py <game executable> <work folder> <locale table>

"Single race" opens the level choice; the map_race01 tile and "AddEasyAI"
give "Lobby players (4)", which Escape and "Single race" again bring back;
the tile and "Start" lead to the loading lines and, within 30 s, a race
whose picture moves; the attract mode does not come back.
"""
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, '..', '..', 'Support'))
from gamedriver import GameDriver, read_locale  # noqa: E402
from FrontEndClicks import cegui_log, click_text, expect_moving, fail  # noqa: E402


def last_players_line(game):
    lines = [l for l in game.log().splitlines() if l.startswith('Lobby players (')]
    return lines[-1] if lines else ''


def tile_of(game, level):
    return game.wait(lambda: next((w for w in game.gui_map().values() if w.image.endswith('/' + level)), None),
                     'the tile of ' + level)


def main():
    exe, work, table = sys.argv[1:4]
    texts = read_locale(table)
    with GameDriver(exe, work) as game:
        game.start(['-window', '-flush'])
        game.wait_text(texts['mainmenu_quit'], timeout=30)
        footers = cegui_log(work).count("'gui/layouts/FooterMenu.xml'")
        click_text(game, texts['mainmenu_singlerace'])
        game.wait(lambda: "'gui/layouts/SelectLevel.xml'" in cegui_log(work), 'SelectLevel in CEGUI.log')
        tile = tile_of(game, 'map_race01')
        game.click_at(*tile.centre())
        game.click_at(*game.wait_widget_ending('/SelectLevel/AddEasyAI').centre())
        game.wait_log('Lobby players (4)')
        # Escape to the attract mode and "Single race" again: the three
        # computer players are still there.
        visits = cegui_log(work).count("'gui/layouts/SelectLevel.xml'")
        lines = game.log().count('Lobby players (')
        time.sleep(0.5)
        game.key('Escape')
        game.wait_text(texts['mainmenu_quit'])
        time.sleep(1.0)
        click_text(game, texts['mainmenu_singlerace'])
        game.wait(lambda: cegui_log(work).count("'gui/layouts/SelectLevel.xml'") > visits, 'the second visit')
        try:
            game.wait(lambda: game.log().count('Lobby players (') > lines and
                      last_players_line(game).startswith('Lobby players (4)'), 'four players again', 15)
        except TimeoutError:
            fail('the second visit lists %r' % last_players_line(game), game)
        footers = cegui_log(work).count("'gui/layouts/FooterMenu.xml'")
        tile = tile_of(game, 'map_race01')
        game.click_at(*tile.centre())
        time.sleep(0.5)
        game.click_at(*game.wait_widget_ending('/SelectLevel/Start').centre())
        game.wait(lambda: game.log().count("Load state '") >= 5, 'the loading lines', timeout=60)
        if any(texts['loading_failed'] in w.text for w in game.gui_map().values()):
            fail('loading failed', game)
        time.sleep(1.0)
        expect_moving(game, 'the race', timeout=30)
        time.sleep(3.0)
        if cegui_log(work).count("'gui/layouts/FooterMenu.xml'") > footers:
            fail('back in the attract mode', game)
        if 'Critical error' in game.log():
            fail('a critical error was logged', game)
    print('single race clicks: level chosen, computer player added, race started and running')


if __name__ == '__main__':
    main()
