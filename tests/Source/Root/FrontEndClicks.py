#!/usr/bin/env python3
"""The front end as a player meets it, driven by tests/Support/gamedriver.py:

    FrontEndClicks.py <game executable> <work folder> <netpeer> <locale table>

Run 1: within 30 s CEGUI.log records the footer and the attract arena moves
(two shots 1 s apart differ in the world area, under 1% clear colour there);
"Multiplayer" loads the menu and the picture stands still; "Return", and
Escape on a second visit, bring the moving arena back; "Extras" then
"Return" leave it running, and a double click on "Return" whose second
click lands on the main page's "Quit" leaves it running too; "Quit" ends
the game with code 0.
Run 2, on loopback transport settings: "Host a game" hosts on a port the
log gives; the network tool joins it with the same application id and the
game creates the host's players, then the tool's.
"""
import os
import random
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'Support'))
from gamedriver import GameDriver, read_bmp, read_locale  # noqa: E402

CLEAR = (0x28, 0x28, 0x28)


def fail(message, game):
    print('FAIL: ' + message)
    print('--- Quillmoor.log')
    print(game.log()[-6000:])
    sys.exit(1)


def world_box(shot):
    """Between the title banner and the footer, clear of the side panel."""
    width, height, _ = shot
    return int(width * 0.32), int(height * 0.28), int(width * 0.98), int(height * 0.78)


def compare(a, b):
    """(changed pixels, clear-colour pixels of b) in the world area."""
    x0, y0, x1, y1 = world_box(a)
    pa, pb = a[2], b[2]
    changed = clear = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            p, q = pa(x, y), pb(x, y)
            if max(abs(u - v) for u, v in zip(p, q)) > 40:
                changed += 1
            if q == CLEAR:
                clear += 1
    total = ((x1 - x0 + 1) // 2) * ((y1 - y0 + 1) // 2)
    return changed, clear, total


def two_shots(game):
    first = read_bmp(game.shot())
    time.sleep(1.0)
    second = read_bmp(game.shot())
    return compare(first, second)


def expect_moving(game, what, timeout=30.0):
    """Within the time two shots 1 s apart differ (the jeeps come into
    view), with under 1% clear colour in the world area."""
    deadline = time.monotonic() + timeout
    while True:
        changed, clear, total = two_shots(game)
        if clear * 100 >= total:
            fail('%s: %d of %d world pixels are the clear colour' % (what, clear, total), game)
        if changed >= total // 500:
            return
        if time.monotonic() > deadline:
            fail('%s: the arena stands still (%d of %d pixels changed)' % (what, changed, total), game)


def expect_still(game, what):
    changed, _, total = two_shots(game)
    if changed * 100 > total:
        fail('%s: the picture moves (%d of %d pixels changed)' % (what, changed, total), game)


def cegui_log(work):
    try:
        with open(os.path.join(work, 'CEGUI.log'), encoding='utf-8', errors='replace') as f:
            return f.read()
    except FileNotFoundError:
        return ''


def click_text(game, text):
    widget = game.wait_text(text)
    game.click_at(*widget.centre())


def wait_for(game, probe, what, timeout=30.0):
    return game.wait(probe, what, timeout)


def run_menus(exe, work, texts):
    with GameDriver(exe, work) as game:
        game.start(['-window', '-flush'])
        wait_for(game, lambda: 'gui/layouts/FooterMenu.xml' in cegui_log(work), 'the footer in CEGUI.log')
        game.wait_text(texts['mainmenu_quit'], timeout=30)
        time.sleep(2.0)
        expect_moving(game, 'attract mode')

        loads = cegui_log(work).count('gui/layouts/FrontEndMenu.xml')
        click_text(game, texts['mainmenu_multiplayer'])
        wait_for(game, lambda: cegui_log(work).count("loading of GUI layout from 'gui/layouts/FrontEndMenu.xml'")
                 > loads, 'the menu layout loaded')
        game.wait_text(texts['mpmenu_hostrace'])
        time.sleep(1.0)
        expect_still(game, 'multiplayer menu')

        click_text(game, texts['mpmenu_return'])
        game.wait_text(texts['mainmenu_quit'])
        time.sleep(2.0)
        expect_moving(game, 'back by Return')

        click_text(game, texts['mainmenu_multiplayer'])
        game.wait_text(texts['mpmenu_hostrace'])
        time.sleep(0.5)
        game.key('Escape')
        game.wait_text(texts['mainmenu_quit'])
        time.sleep(2.0)
        expect_moving(game, 'back by Escape')

        click_text(game, texts['mainmenu_extra'])
        game.wait_text(texts['extramenu_mviewer'])
        # A double click on "Return": the second click lands on "Quit" of the
        # main page that has just come back, and is not taken.
        back = game.wait_text(texts['extramenu_return'])
        time.sleep(0.5)
        game.move(*back.centre())
        time.sleep(0.3)
        game.xdotool('click', '--window', game.window, '--repeat', 2, '--delay', 120, 1)
        game.wait_text(texts['mainmenu_quit'])
        time.sleep(2.0)
        if game.game.poll() is not None:
            fail('a click on Quit as the main page came back ended the game', game)
        shot = game.shot()
        width, height, pixel = read_bmp(shot)
        quit_box = game.wait_text(texts['mainmenu_quit'])
        scale = game.shot_scale(width, height)
        if pixel(*scale(*quit_box.centre())) == CLEAR:
            fail('no footer drawn where Quit is (%s)' % shot, game)
        expect_moving(game, 'after the extras page')

        click_text(game, texts['mainmenu_quit'])
        code = game.exit_code(30)
        if code != 0:
            fail('quit: exit code %s' % code, game)
        if 'Critical error' in game.log():
            fail('a critical error was logged', game)


def run_host(exe, work, netpeer, texts):
    guid = '%032x' % random.getrandbits(128)
    env = {'QUILL_TEST_NET': '--bind 127.0.0.1 --port 0 --discovery-port -1 --guid ' + guid}
    with GameDriver(exe, work, env=env) as game:
        game.start(['-window', '-flush'])
        click_text(game, texts['mainmenu_multiplayer'])
        click_text(game, texts['mpmenu_hostrace'])
        line = wait_for(game, lambda: next((l for l in game.log().splitlines() if l.startswith('Hosting session')),
                                           None), 'the hosting line')
        port = int(line.split(' on port ')[1].split(',')[0])
        # The host's own player and its client.
        wait_for(game, lambda: game.log().count('NETMSG[SV]: DPN_MSGID_CREATE_PLAYER') >= 2, 'the host players')
        before = game.log().count('NETMSG[SV]: DPN_MSGID_CREATE_PLAYER')
        if port <= 0:
            fail('hosting on port %d' % port, game)
        peer = subprocess.Popen([netpeer, 'game', '--connect', '127.0.0.1:%d' % port, '--game', work,
                                 '--guid', guid, '--bind', '127.0.0.1', '--discovery-port', '-1', '--seconds', '20'],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        connected = False
        deadline = time.monotonic() + 30
        output = []
        while time.monotonic() < deadline:
            text = peer.stdout.readline()
            if not text:
                break
            output.append(text)
            if 'connected' in text:
                connected = True
                break
        if not connected:
            peer.kill()
            fail('the network tool did not connect:\n' + ''.join(output), game)
        wait_for(game, lambda: game.log().count('NETMSG[SV]: DPN_MSGID_CREATE_PLAYER') > before, 'the peer created')
        peer.stdin.close()
        peer.terminate()
        peer.wait(10)


def main():
    exe, work, netpeer, table = sys.argv[1:5]
    texts = read_locale(table)
    run_menus(exe, os.path.join(work, 'menus'), texts)
    run_host(exe, os.path.join(work, 'host'), netpeer, texts)
    print('front end clicks: attract, menus, quit and hosting work')


if __name__ == '__main__':
    main()
