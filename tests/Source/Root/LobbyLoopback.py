#!/usr/bin/env python3
"""Two games on loopback, each in its own folder and display, driven by
tests/Support/gamedriver.py:

    LobbyLoopback.py <game executable> <work folder> <locale table>

The host is clicked through "Multiplayer" and "Host a game"; the joiner runs
-g_TestAutoClient 1 and searches 127.255.255.255 on the host's search port:
its CEGUI.log records SelectHost, then SelectLevel. Both lobbies end on the
same "Lobby players (4)" line; a line typed into the joiner's comment line
reaches both logs under the joiner's name in that line; the host's Start counts down in order; both reach play
and stay there.
"""
import os
import random
import re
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


def main():
    try:
        run()
    except Exception:
        # The joiner's log is in the message; the host's side of the story
        # is here.
        if HOST[0] is not None:
            print('--- host log (tail)\n' + HOST[0].log()[-6000:])
        raise


HOST = [None]


def run():
    exe, work, table = sys.argv[1:4]
    texts = read_locale(table)
    guid = '%032x' % random.getrandbits(128)
    base = '--bind 127.0.0.1 --port 0 --guid ' + guid
    host_env = {'QUILL_TEST_NET': base + ' --discovery-port 0'}
    with GameDriver(exe, os.path.join(work, 'host'), env=host_env) as host:
        HOST[0] = host
        host.start(['-window', '-flush'])
        click_text(host, texts['mainmenu_multiplayer'])
        click_text(host, texts['mpmenu_hostrace'])
        line = host.wait(lambda: next((l for l in host.log().splitlines() if l.startswith('Hosting session')), None),
                         'the hosting line')
        search_port = int(re.search(r'host search on port (\d+)', line).group(1))
        host.wait_log('Lobby players (3)')

        join_work = os.path.join(work, 'join')
        join_env = {'QUILL_TEST_NET': base + ' --discovery-port %d --broadcast 127.255.255.255' % search_port}
        with GameDriver(exe, join_work, env=join_env) as join:
            join.start(['-window', '-flush', '-g_TestAutoClient', '1'])
            join.wait(lambda: "'gui/layouts/SelectHost.xml'" in cegui_log(join_work), 'SelectHost in CEGUI.log', 60)
            join.wait(lambda: "'gui/layouts/SelectLevel.xml'" in cegui_log(join_work), 'SelectLevel in CEGUI.log',
                      60)
            log = cegui_log(join_work)
            if log.index("'gui/layouts/SelectHost.xml'") > log.rindex("'gui/layouts/SelectLevel.xml'"):
                fail('the host search came after the level choice', join)
            join.wait(lambda: last_players_line(join).startswith('Lobby players (4)'), 'four players on the joiner')
            host.wait(lambda: last_players_line(host).startswith('Lobby players (4)'), 'four players on the host')
            time.sleep(1.0)
            if last_players_line(host) != last_players_line(join):
                fail('the lobbies differ: %r and %r' % (last_players_line(host), last_players_line(join)), join)

            said = 'hello %d' % random.randrange(1000)
            join.click_at(*join.wait_widget_ending('/SelectLevel/CommentLine').centre())
            # Typed at a person's pace.
            join.xdotool('type', '--window', join.window, '--delay', 400, said)
            join.key('Return')
            # Each names the joiner (slot 1) as its player list does.
            joiner = last_players_line(host).split(': ', 1)[1].split(', ')[1]
            for game in (join, host):
                game.wait(lambda g=game: any(l == 'Lobby: %s: %s' % (joiner, said)
                                             for l in g.log().splitlines()), 'the chat line from ' + joiner)

            host.click_at(*host.wait_widget_ending('/SelectLevel/Start').centre())
            keys = ['lobby_starting', 'lobby_starting_3', 'lobby_starting_2', 'lobby_starting_1']
            host.wait(lambda: 'Lobby: ' + texts['lobby_starting_1'] in host.log(), 'the countdown', 30)
            lobby = [l for l in host.log().splitlines() if l.startswith('Lobby: ') and ': ' not in l[7:]]
            wanted = ['Lobby: ' + texts[k] for k in keys]
            if lobby[-4:] != wanted:
                fail('countdown texts %r' % lobby[-4:], host)
            for game in (host, join):
                game.wait(lambda g=game: g.log().count("Load state '") >= 5, 'the loading lines', 60)
                if any(texts['loading_failed'] in w.text for w in game.gui_map().values()):
                    fail('loading failed', game)
            for game, what in ((host, 'the host'), (join, 'the joiner')):
                expect_moving(game, what + ' in play', timeout=30)
            time.sleep(3.0)
            for game, folder in ((host, os.path.join(work, 'host')), (join, join_work)):
                if cegui_log(folder).count("'gui/layouts/SelectLevel.xml'") != 1:
                    fail('back in the level choice', game)
                if 'Critical error' in game.log():
                    fail('a critical error was logged', game)
    print('lobby loopback: hosted, found, joined, chatted, counted down and played')


if __name__ == '__main__':
    main()
