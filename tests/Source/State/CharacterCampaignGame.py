#!/usr/bin/env python3
"""Character creation and the campaign lobby as a player meets them, driven
by tests/Support/gamedriver.py:

    CharacterCampaignGame.py <game executable> <work folder> <locale table>

A fresh game-folder copy with a fixture campaign (stage 1 "puzzle01",
stage 2 "race01") beside the shipped ones. The footer's campaign choice
opens the create screen (no saved character); "Rosa Quill 7" is typed,
Red's increase button clicked five times, "MainTypeNext" once, Start. The
character's file and "settings.xml" name it; "CampaignNext" leads to the
fixture campaign, whose locked stage 2 has no tile with ID 2 and whose
level 0 reads "rank_open". After a window close and a new start the
footer's player box reads "Rosa Quill 7".
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_locale  # noqa: E402

FIXTURE = """<?xml version="1.0" encoding="utf-8"?>
<Campaigns>
  <Campaign Name="fixture">
    <Stage><Level LevelName="puzzle01"/></Stage>
    <Stage><Level LevelName="race01"><AI Name="easy_0"/></Level></Stage>
  </Campaign>
</Campaigns>
"""


def fail(message, game):
    print('FAIL: ' + message)
    print('--- Quillmoor.log')
    print(game.log()[-6000:])
    sys.exit(1)


def widget_ending(game, suffix):
    return game.wait(lambda: next((w for p, w in game.gui_map().items() if p.endswith(suffix)), None),
                     'widget ' + suffix)


def click_ending(game, suffix):
    game.click_at(*widget_ending(game, suffix).centre())
    time.sleep(0.3)


def read_character(path):
    """(name, colour) of a character file: the name is the first string of
    the record."""
    with open(path, 'rb') as f:
        return f.read()


def main(exe, work, table):
    texts = read_locale(table)
    with GameDriver(exe, work) as game:
        game.prepare_folder()
        with open(os.path.join(work, 'campaign', 'fixture.xml'), 'w', encoding='utf-8') as f:
            f.write(FIXTURE)
        for name in os.listdir(os.path.join(work, 'characters')):
            os.remove(os.path.join(work, 'characters', name))
        game.start(['-window'], prepare=False)
        game.wait_text(texts['mainmenu_quit'], timeout=60)
        time.sleep(1.0)
        game.click_at(*game.wait_text(texts['mainmenu_campaign']).centre())

        name_box = widget_ending(game, 'CreateCharacter/NameBox')
        time.sleep(1.0)
        typed = lambda: next((w.text for p, w in game.gui_map().items() if p.endswith('CreateCharacter/NameBox')), '')
        # A loaded machine may reorder the keys of a burst: clear and type again.
        for attempt in range(3):
            game.click_at(*name_box.centre())
            for _ in range(len(typed())):
                game.hold(['BackSpace'], 0.3)
                time.sleep(0.3)
            # Slower than the driver's typing: one key a step even when steps are slow.
            game.xdotool('type', '--window', game.window, '--delay', 500, 'Rosa Quill 7')
            try:
                game.wait(lambda: typed() == 'Rosa Quill 7', 'the typed name', 20)
                break
            except TimeoutError:
                if attempt == 2:
                    fail('the name box reads %r' % typed(), game)
        for _ in range(5):
            click_ending(game, 'CreateCharacter/Red/__auto_incbtn__')
        click_ending(game, 'MainTypeNext')
        game.wait(lambda: any(w.text == texts['mainlook_1'] for p, w in game.gui_map().items()
                              if p.endswith('CreateCharacter/MainType')), 'the second main look')
        click_ending(game, 'CreateCharacter/Start')

        path = os.path.join(work, 'characters', 'Rosa_Quill_7.chr')
        game.wait(lambda: os.path.exists(path), 'the character file')
        if b'Rosa Quill 7' not in read_character(path):
            fail('the file does not hold the name', game)
        game.wait(lambda: os.path.exists(os.path.join(work, 'settings.xml')) and
                  'Rosa_Quill_7' in open(os.path.join(work, 'settings.xml'), encoding='utf-8').read(),
                  'settings.xml naming the character')

        widget_ending(game, 'SelectCampaignLevel/CampaignName')
        fixture_title = 'fixture_title'
        for _ in range(6):
            if any(w.text == fixture_title for p, w in game.gui_map().items()
                   if p.endswith('SelectCampaignLevel/CampaignName')):
                break
            click_ending(game, 'CampaignNext')
            time.sleep(0.5)
        game.wait(lambda: any(w.text == fixture_title for p, w in game.gui_map().items()
                              if p.endswith('SelectCampaignLevel/CampaignName')), 'the fixture campaign')
        time.sleep(0.5)
        tiles = {w.id for p, w in game.gui_map().items() if '/LevelList/' in p}
        if 1 not in tiles:
            fail('no tile for the open level (ids %s)' % sorted(tiles), game)
        if 2 in tiles:
            fail('the locked stage 2 has a tile with ID 2', game)
        click_ending(game, 'SelectCampaignLevel/LevelList')
        tile = game.wait(lambda: next((w for p, w in game.gui_map().items() if '/LevelList/' in p and w.id == 1),
                                      None), 'tile 1')
        game.click_at(*tile.centre())
        game.wait(lambda: any(w.text == texts['rank_open'] for p, w in game.gui_map().items()
                              if p.endswith('SelectCampaignLevel/LevelStatus')), 'the open level status')
        game.stop()

        game.start(['-window'], prepare=False)
        game.wait(lambda: any(w.text == 'Rosa Quill 7' for w in game.gui_map().values()),
                  'the player box naming the character', 60)
    print('PASS')


if __name__ == '__main__':
    main(*sys.argv[1:4])
