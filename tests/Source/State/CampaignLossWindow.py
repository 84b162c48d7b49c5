#!/usr/bin/env python3
"""A lost campaign level as a player meets it, driven by
tests/Support/gamedriver.py:

    CampaignLossWindow.py <game executable> <work folder> <locale table>

A fresh game folder with a fixture campaign whose one level is puzzle01.
The footer's campaign choice opens the create screen; "Ada" is typed and
started; the fixture campaign's level is started. Backspace gives up the
jeep three times: the shared lives run out, and the screen shows "Failed",
"No award" and "Out of lives" until the rules end and the game goes back
to the lobby by itself; the character file then holds the level with no medal, no lives and the time the
run took (above 0).
"""
import os
import struct
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', '..', 'Support'))
sys.path.insert(0, os.path.join(here, '..', 'Root'))
from gamedriver import GameDriver, read_locale  # noqa: E402
from FrontEndClicks import fail  # noqa: E402

FIXTURE = """<?xml version="1.0" encoding="utf-8"?>
<Campaigns>
  <Campaign Name="fixture">
    <Stage><Level LevelName="puzzle01"/></Stage>
  </Campaign>
</Campaigns>
"""


def shows(game, text):
    return any(w.text == text for w in game.gui_map().values())


def level_record(path, level):
    """(medal, time, lives) of the level in the character file's campaign
    block: the level's name with its zero byte, then a byte, a float and a
    byte."""
    with open(path, 'rb') as f:
        data = f.read()
    at = data.rfind(level.encode() + b'\0')
    if at < 0:
        return None
    at += len(level) + 1
    medal = data[at]
    (seconds,) = struct.unpack('<f', data[at + 1:at + 5])
    return medal, seconds, data[at + 5]


def main(exe, work, table):
    texts = read_locale(table)
    with GameDriver(exe, work) as game:
        game.prepare_folder()
        with open(os.path.join(work, 'campaign', 'fixture.xml'), 'w', encoding='utf-8') as f:
            f.write(FIXTURE)
        for name in os.listdir(os.path.join(work, 'characters')):
            os.remove(os.path.join(work, 'characters', name))
        game.start(['-window', '-flush'], prepare=False)
        game.wait_text(texts['mainmenu_quit'], timeout=60)
        time.sleep(1.0)
        game.click_at(*game.wait_text(texts['mainmenu_campaign']).centre())

        name_box = game.wait_widget_ending('CreateCharacter/NameBox')
        time.sleep(1.0)
        game.click_at(*name_box.centre())
        game.xdotool('type', '--window', game.window, '--delay', 400, 'Ada')
        game.wait(lambda: any(w.text == 'Ada' for p, w in game.gui_map().items()
                              if p.endswith('CreateCharacter/NameBox')), 'the typed name', 20)
        game.click_at(*game.wait_widget_ending('CreateCharacter/Start').centre())

        path = os.path.join(work, 'characters', 'Ada.chr')
        game.wait(lambda: os.path.exists(path), 'the character file')
        for _ in range(6):
            if any(w.text == 'fixture_title' for p, w in game.gui_map().items()
                   if p.endswith('SelectCampaignLevel/CampaignName')):
                break
            game.click_at(*game.wait_widget_ending('CampaignNext').centre())
            time.sleep(0.5)
        tile = game.wait(lambda: next((w for p, w in game.gui_map().items() if '/LevelList/' in p and w.id == 1),
                                      None), 'tile 1')
        game.click_at(*tile.centre())
        game.wait(lambda: any(w.text == texts['rank_open'] for p, w in game.gui_map().items()
                              if p.endswith('SelectCampaignLevel/LevelStatus')), 'the open level status')
        game.click_at(*game.wait_widget_ending('FrontEndGoPanel/Button1').centre())
        game.wait(lambda: game.log().count("Load state '") >= 5, 'the loading lines', 60)
        time.sleep(2.0)
        game.key('space')  # the fly-by
        time.sleep(5.0)

        # Each held Backspace gives the jeep up; the next one costs a life.
        deadline = time.monotonic() + 90
        while not shows(game, texts['game_failed']):
            if time.monotonic() > deadline:
                fail('no "%s" on the screen' % texts['game_failed'], game)
            game.hold(['BackSpace'], 1.0)
            time.sleep(1.0)
        for key in ('game_award_fail', 'gamefail_lives'):
            game.wait(lambda k=key: shows(game, texts[k]), 'the text ' + texts[key], 10)
        shot = game.shot()
        print('the lost level: ' + shot)
        # Nothing pressed: the rules end and the game goes back by itself.
        game.wait_widget_ending('SelectCampaignLevel/CampaignName', 40)
        time.sleep(1.0)
        record = level_record(path, 'puzzle01')
        if not record:
            fail('the character file holds no puzzle01', game)
        medal, seconds, lives = record
        if medal != 0 or lives != 0 or not 0.0 < seconds < 120.0:
            fail('puzzle01 stored as medal %d time %.2f lives %d' % (medal, seconds, lives), game)
        print('stored: medal %d time %.2f lives %d' % record)
    print('PASS')


if __name__ == '__main__':
    main(*sys.argv[1:4])
