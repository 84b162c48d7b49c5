#!/usr/bin/env python3
"""Screen modes as a player meets them, driven by tests/Support/gamedriver.py:

    ScreenModes.py <game executable> <work folder> <locale table>

On a 1024x768 display (which has no 800x600 mode) and a 1280x1024 one, the
launcher's "Default" (no options, a fresh folder: the stored mode is
800x600, which neither display has) and each size the display lists
("-full" with that size, as the launcher passes it) open full screen at the
display's size, and "Windowed Mode" ("-window") an 800x600 window; the footer lies wholly inside the window; with the picture
still (the multiplayer menu), the drawn arrow's tip is within a few pixels
of the pointer at points across the window, the bottom edge among them; and
a click on "Quit" through the pointer ends the game with code 0.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp, read_locale  # noqa: E402

SCREENS = ['1024x768x24', '1280x1024x24']
# Pixels the arrow's tip may lie from the pointer.
NEAR = 3


def fail(message, game):
    print('FAIL: ' + message)
    print('--- Quillmoor.log')
    print(game.log()[-8000:])
    sys.exit(1)


def arrow_tip(shot, other, spot, reach=40):
    """Top-left corner of what differs between two shots near a spot (the
    arrow drawn there in the first shot and elsewhere in the other)."""
    width, height, a = shot
    _, _, b = other
    xs, ys = [], []
    for y in range(max(0, spot[1] - reach), min(height, spot[1] + reach)):
        for x in range(max(0, spot[0] - reach), min(width, spot[0] + reach)):
            if max(abs(p - q) for p, q in zip(a(x, y), b(x, y))) > 40:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys)) if xs else None


def check_arrow(game, size, what):
    w, h = size
    reference = (w // 2, h // 2)
    spots = [(w // 8, h // 6), (w * 7 // 8, h // 3), (w // 3, h - 30), (w * 3 // 4, h - 1), (w - 20, h // 2)]
    game.move(*reference)
    time.sleep(0.5)
    base = read_bmp(game.shot())
    if base[:2] != (w, h):
        fail('%s: the screenshot is %i x %i, the window %i x %i' % (what, base[0], base[1], w, h), game)
    for spot in spots:
        game.move(*spot)
        time.sleep(0.5)
        tip = arrow_tip(read_bmp(game.shot()), base, spot)
        if tip is None:
            fail('%s: no arrow drawn near the pointer at %s' % (what, spot), game)
        if abs(tip[0] - spot[0]) > NEAR or abs(tip[1] - spot[1]) > NEAR:
            fail('%s: the arrow is at %s, the pointer at %s' % (what, tip, spot), game)


def check_footer(game, size, what):
    footer = [wd for path, wd in game.gui_map().items() if path.startswith('root_wnd/FooterMenu')]
    if not footer:
        fail('%s: no footer in the GUI map' % what, game)
    for wd in footer:
        if wd.x < 0 or wd.y < 0 or wd.x + wd.w > size[0] or wd.y + wd.h > size[1]:
            fail('%s: %s at %i,%i %ix%i is not wholly inside %ix%i' %
                 (what, wd.path, wd.x, wd.y, wd.w, wd.h, size[0], size[1]), game)


def run(exe, work, screen, args, texts, what, expected=None):
    with GameDriver(exe, work, screen=screen) as game:
        game.start(args + ['-flush'])
        quit_button = game.wait_text(texts['mainmenu_quit'], timeout=90)
        expected = expected or tuple(int(v) for v in screen.split('x')[:2])
        size = game.client_size()
        if size != expected:
            fail('%s: the window is %ix%i, the display %ix%i' % (what, size[0], size[1], expected[0], expected[1]),
                 game)
        check_footer(game, size, what)
        game.click_until(game.wait_text(texts['mainmenu_multiplayer']).centre(),
                         lambda: game.gui_text(texts['mpmenu_hostrace']), 'the multiplayer menu')
        time.sleep(1.5)
        check_arrow(game, size, what)
        quit_button = game.click_until(game.wait_text(texts['mpmenu_return']).centre(),
                                       lambda: game.gui_text(texts['mainmenu_quit']), 'the main menu')
        log = game.log()
        game.click_until(quit_button.centre(), lambda: game.game.poll() is not None, 'the game ending on Quit', 60)
        code = game.exit_code(30)
        if code != 0:
            fail('%s: quit gave exit code %s' % (what, code), game)
        print('%s: %s' % (what, ' / '.join(line for line in log.splitlines()
                                          if line.startswith(('Display mode', 'Back buffer', 'Graphics: full')))))
        match = re.search(r'^Display sizes:(.*)$', log, re.M)
        return match.group(1).split() if match else []


def main():
    exe, work, table = sys.argv[1:4]
    texts = read_locale(table)
    for screen in SCREENS:
        sizes = run(exe, os.path.join(work, screen, 'default'), screen, [], texts, screen + ' Default')
        if not sizes:
            print('FAIL: %s: the log lists no display sizes' % screen)
            sys.exit(1)
        for listed in sizes:
            w, h = listed.split('x')
            run(exe, os.path.join(work, screen, listed), screen,
                ['-full', '-r_DisplayAdapter', '0', '-r_DisplayWidth', w, '-r_DisplayHeight', h,
                 '-r_DisplayFormat32', '1'], texts, '%s listed %s' % (screen, listed))
        run(exe, os.path.join(work, screen, 'window'), screen, ['-window'], texts, screen + ' Windowed Mode',
            (800, 600))
    print('screen modes: Default and every listed size reach the menus by mouse')


if __name__ == '__main__':
    main()
