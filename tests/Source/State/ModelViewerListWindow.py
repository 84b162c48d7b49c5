#!/usr/bin/env python3
"""The model viewer's list in the running game, as a player meets it:

    ModelViewerListWindow.py <game executable> <work folder>

Windowed 1024 x 768, Extras, model viewer; the name box's arrow opens the
list. Scrolled with its down arrow to its end, the list shows every model of the
game's model list ("game/models.xml"), each name once and nothing made from
a key ("#"); the open list takes most of the window's height. The shot of
the open list is kept as "shot-list.bmp"; "basicg_ball1" picked from it shows
a model in the middle of the window.
"""
import os
import re
import shutil
import sys
import time
from xml.etree import ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp  # noqa: E402

NAME = 'root_wnd/ModelViewer/ModelName'
LIST = NAME + '/__auto_droplist__'


def fail(message, game):
    print('FAIL: ' + message)
    print('--- Quillmoor.log')
    print(game.log())
    sys.exit(1)


def localised(work, key):
    root = ElementTree.parse(os.path.join(work, 'locale', 'english.xml')).getroot()
    return next((e.get('Value') for e in root if e.get('Name') == key), key)


def listed_models(work):
    text = open(os.path.join(work, 'game', 'models.xml'), encoding='utf-8').read()
    return re.findall(r'<Model Name="([^"]+)"', text)


def shown_items(game):
    """{index: text} of the list items in view."""
    return {int(p.split('#')[1]): w.text for p, w in game.gui_map().items() if p.startswith(LIST + '#')}


def middle_changed(before, after):
    width, height, a = before
    _, _, b = after
    return sum(a(x, y) != b(x, y) for y in range(height // 4, height * 3 // 4, 4)
               for x in range(width // 4, width * 3 // 4, 4))


def main():
    exe, work = sys.argv[1], sys.argv[2]
    with GameDriver(exe, work) as game:
        game.start(['-window', '-r_DisplayWidth', '1024', '-r_DisplayHeight', '768'])
        game.wait_widget('root_wnd/FooterMenu')
        for key in ('mainmenu_extra', 'extramenu_mviewer'):
            text = localised(work, key)
            widget = game.wait(lambda: next((w for w in game.gui_map().values() if w.text == text), None), key)
            game.click_at(*widget.centre())
            time.sleep(0.5)
        game.wait_widget(NAME)
        time.sleep(1.0)
        empty = read_bmp(game.shot())
        game.click(NAME + '/__auto_button__')
        first = game.wait(lambda: shown_items(game) or None, 'the open list')
        box = game.gui_map()[LIST]
        root = game.gui_map()['root_wnd']
        shutil.copyfile(game.shot(), os.path.join(work, 'shot-list.bmp'))
        if box.h < root.h // 2:
            fail('the open list is %d of %d pixels high' % (box.h, root.h), game)
        seen = dict(first)
        # The list's down arrow, until three clicks show no later item.
        down = game.gui_map()[LIST + '/__auto_vscrollbar__/__auto_incbtn__']
        last, still = max(seen), 0
        for _ in range(80):
            game.click_at(*down.centre())
            time.sleep(0.2)
            seen.update(shown_items(game))
            still = still + 1 if max(seen) == last else 0
            if still == 3:
                break
            last = max(seen)
        names = [seen[i] for i in sorted(seen)]
        print('listed: ' + ' '.join(names))
        missing = [m for m in listed_models(work) if m not in names]
        if missing:
            fail('the list lacks %s' % ', '.join(missing), game)
        if len(set(names)) != len(names) or any('#' in n for n in names):
            fail('the list repeats names or shows keys: %s' % names, game)

        # A pick from the list shows the model.
        game.wait(lambda: 'basicg_ball1' in shown_items(game).values() or None, 'basicg_ball1 in view')
        item = next(w for p, w in game.gui_map().items() if p.startswith(LIST + '#') and w.text == 'basicg_ball1')
        game.click_at(*item.centre())
        time.sleep(1.5)
        game.move(root.w // 2, root.h - 20)
        shown = read_bmp(game.shot())
        shutil.copyfile(game.shot(), os.path.join(work, 'shot-ball.bmp'))
        if middle_changed(empty, shown) < 50:
            fail('the picked model did not appear', game)
    print('PASS')


if __name__ == '__main__':
    main()
