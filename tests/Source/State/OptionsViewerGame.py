#!/usr/bin/env python3
"""The options screen and the model viewer in the running game, driven by
tests/Support/gamedriver.py through the GUI map:

    OptionsViewerGame.py <game executable> <work folder>

1. Extras, options: the shadow texture size row set to 512 from the value
   combo's list, the sound group's music switched off, Save: "settings.xml"
   holds both; 2048 then Escape leaves the file byte for byte.
2. After a window close and a new start the options show 512 and "Off".
3. A "settings.xml" with r_ShadowTexSize "banana" and r_Shadows "9": the log
   notes both, the options show 1024, and the file saved at exit holds no
   r_ShadowTexSize.
4. Extras, model viewer: shots before and after typing "JEEP_BODY", and
   after a click on the scene and a 160-pixel left drag: the model appears
   in the middle half and the drag turns it.
"""
import os
from xml.etree import ElementTree
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp  # noqa: E402

ROOT = 'root_wnd/'
OPTIONS = ROOT + 'FrontEndOptions/'
SETTINGS = OPTIONS + 'Settings'


def fail(message, game):
    print('FAIL: ' + message)
    print('--- Quillmoor.log')
    print(game.log())
    sys.exit(1)


def settings_text(work):
    with open(os.path.join(work, 'settings.xml'), 'rb') as f:
        return f.read()


def open_extra(game, entry):
    game.click(game.wait_text_widget('mainmenu_extra'))
    game.click(game.wait_text_widget(entry))


def row_with(game, text):
    """The settings list row whose name cell shows the text."""
    def find():
        for path, widget in game.gui_map().items():
            if path.startswith(SETTINGS + '#') and widget.text.startswith(text):
                return widget
        return None
    return game.wait(find, 'settings row ' + repr(text))


def combo_item(game, combo, text):
    """Opens the combo's list with its button and finds the item of that text."""
    game.click(combo + '/__auto_button__')
    def find():
        for path, widget in game.gui_map().items():
            if path.startswith(combo + '/') and '#' in path and widget.text == text:
                return widget
        return None
    return game.wait(find, 'item ' + repr(text) + ' of ' + combo)


def choose(game, combo, text):
    game.click_at(*combo_item(game, combo, text).centre())
    time.sleep(0.3)


def start_options(game, prepare):
    game.start(['-window'], prepare=prepare)
    game.wait_widget(ROOT + 'FooterMenu')
    open_extra(game, 'extramenu_options')
    return game.wait_widget(SETTINGS)


def diff_box(a, b, box):
    """Pixels that differ, and the x extent of the differing region."""
    (_, _, pa), (_, _, pb) = a, b
    x0, y0, x1, y1 = box
    count, left, right = 0, None, None
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            if max(abs(p - q) for p, q in zip(pa(x, y), pb(x, y))) > 24:
                count += 4
                left = x if left is None else min(left, x)
                right = x if right is None else max(right, x)
    return count, (right - left if left is not None else 0)


def middle_of(shot):
    """The middle half of a shot, across and down."""
    width, height, _ = shot
    return (width // 4, height // 4, width * 3 // 4, height * 3 // 4)


def settled_shot(game):
    """A screenshot once two in a row agree in the middle of the screen: on a
    loaded machine the first may still show the last screen fading out."""
    last = read_bmp(game.shot())
    for _ in range(8):
        time.sleep(0.3)
        now = read_bmp(game.shot())
        if diff_box(last, now, middle_of(now))[0] == 0:
            return now
        last = now
    return last


def main():
    exe, work = sys.argv[1], sys.argv[2]
    with GameDriver(exe, work) as game:
        # The GUI map's texts are localised: find entries by their keys'
        # texts in the game folder's locale.
        game.wait_text_widget = lambda key: next(
            p for p, w in game.wait(lambda: {p: w for p, w in game.gui_map().items()
                                             if w.text == localised(work, key)} or None,
                                    'text of ' + key).items())

        # 1. Set two options, save, then change one and leave with Escape.
        start_options(game, True)
        game.click_at(*row_with(game, 'Shadow texture size').centre())
        choose(game, OPTIONS + 'NewValueCombo', '512')
        choose(game, OPTIONS + 'Category', 'Sound')
        game.click_at(*row_with(game, 'Music').centre())
        choose(game, OPTIONS + 'NewValueCombo', 'Off')
        # The front end has written "settings.xml" at its start already: wait
        # for Save's version of it.
        lines = (b'<Var Name="r_ShadowTexSize" Value="512" />', b'<Var Name="g_MusicEnabled" Value="0" />')
        game.click(OPTIONS + 'Save')
        try:
            game.wait(lambda: all(line in settings_text(work) for line in lines), 'both values in settings.xml', 20)
        except TimeoutError:
            fail('settings.xml lacks %r:\n%s' % (lines, settings_text(work).decode()), game)
        saved = settings_text(work)
        choose(game, OPTIONS + 'Category', 'Graphics')
        game.click_at(*row_with(game, 'Shadow texture size').centre())
        choose(game, OPTIONS + 'NewValueCombo', '2048')
        game.key('Escape')
        game.wait(lambda: SETTINGS not in game.gui_map(), 'the options closed')
        if settings_text(work) != saved:
            fail('Escape changed settings.xml', game)

        # 2. A new start shows the saved values.
        game.xdotool('windowclose', game.window)
        game.exit_code()
        start_options(game, False)
        if '512' not in row_with(game, 'Shadow texture size').text:
            fail('the shadow texture size is not 512 after a restart', game)
        choose(game, OPTIONS + 'Category', 'Sound')
        if not row_with(game, 'Music').text.endswith('Off'):
            fail('music is not off after a restart', game)
        game.xdotool('windowclose', game.window)
        game.exit_code()

        # 3. Values that are no number or out of range.
        with open(os.path.join(work, 'settings.xml'), 'w') as f:
            f.write('<?xml version="1.0" ?>\n<Root>\n    <Var Name="r_ShadowTexSize" Value="banana" />\n'
                    '    <Var Name="r_Shadows" Value="9" />\n</Root>\n')
        start_options(game, False)
        for line in ("r_ShadowTexSize = 'banana' is not a number; kept 1024", 'r_Shadows = 9 is outside 0..3; clamped to 3'):
            if line not in game.log():
                fail('the log lacks ' + repr(line), game)
        if '1024' not in row_with(game, 'Shadow texture size').text:
            fail('the shadow texture size is not 1024', game)
        game.xdotool('windowclose', game.window)
        game.exit_code()
        if b'r_ShadowTexSize' in settings_text(work):
            fail('the saved file holds r_ShadowTexSize', game)

        # 4. The model viewer.
        game.start(['-window'], prepare=False)
        game.wait_widget(ROOT + 'FooterMenu')
        open_extra(game, 'extramenu_mviewer')
        name = game.wait_widget(ROOT + 'ModelViewer/ModelName')
        empty = settled_shot(game)
        game.click_at(name.x + name.w // 3, name.y + 10)
        # Slower than the driver types: the doubled E needs a step between.
        game.xdotool('type', '--window', game.window, '--delay', 400, 'JEEP_BODY')
        time.sleep(0.5)
        shown = settled_shot(game)
        width, height, _ = shown
        middle = middle_of(shown)
        area = (middle[2] - middle[0]) * (middle[3] - middle[1])
        appeared, first_width = diff_box(empty, shown, middle)
        if appeared < area * 0.005:
            fail('the model did not appear (%d pixels changed)' % appeared, game)
        print('the model appeared %d pixels wide' % first_width)
        # A click on the scene takes the keyboard from the name box; a slow
        # frame can fold that click into the drag, so a drag that turned
        # nothing is made again, as a player would.
        for attempt in range(3):
            game.click_at(width // 2, height // 2)
            time.sleep(1.0)
            game.drag((width // 2 - 80, height // 2), (width // 2 + 80, height // 2))
            time.sleep(0.5)
            turned = read_bmp(game.shot())
            _, second_width = diff_box(empty, turned, middle)
            if abs(second_width - first_width) >= 0.3 * max(first_width, 1):
                break
            print('drag %d turned nothing (width %d)' % (attempt + 1, second_width))
        if abs(second_width - first_width) < 0.3 * max(first_width, 1):
            fail('the drag did not turn the model (width %d then %d)' % (first_width, second_width), game)
    print('OK')


def localised(work, key):
    """The text of a locale key in the game folder copy."""
    root = ElementTree.parse(os.path.join(work, 'locale', 'english.xml')).getroot()
    return next((e.get('Value') for e in root if e.get('Name') == key), key)

if __name__ == '__main__':
    main()
