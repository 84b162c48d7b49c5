#!/usr/bin/env python3
"""A player who joins a LAN race already under way, two games on loopback
in folders and displays of their own, driven by tests/Support/gamedriver.py:

    LateJoinLoopback.py <game executable> <work folder> <locale table>

The host is clicked through "Multiplayer", "Host a game" and "Start"; once
it plays, the joiner (-g_TestAutoClient 1) searches 127.255.255.255 on the
host's search port, follows the host into the race and reads "Spectating";
its HUD's clock runs on (two readings 3 s apart differ, and neither is
0:00).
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
from FrontEndClicks import click_text, fail  # noqa: E402

CLOCK = re.compile(r'^\d+:\d\d$')

HOST = [None]


def clocks(game):
    """The times the HUD shows, as texts."""
    return sorted(w.text for w in game.gui_map().values() if CLOCK.match(w.text))


def main():
    try:
        run()
    except Exception:
        if HOST[0] is not None:
            print('--- host log (tail)\n' + HOST[0].log()[-6000:])
        raise


def run():
    exe, work, table = sys.argv[1:4]
    texts = read_locale(table)
    guid = '%032x' % random.getrandbits(128)
    base = '--bind 127.0.0.1 --port 0 --guid ' + guid
    with GameDriver(exe, os.path.join(work, 'host'), env={'QUILL_TEST_NET': base + ' --discovery-port 0'}) as host:
        HOST[0] = host
        host.start(['-window', '-flush'])
        click_text(host, texts['mainmenu_multiplayer'])
        click_text(host, texts['mpmenu_hostrace'])
        line = host.wait(lambda: next((l for l in host.log().splitlines() if l.startswith('Hosting session')), None),
                         'the hosting line')
        search_port = int(re.search(r'host search on port (\d+)', line).group(1))
        host.wait_log('Lobby players (3)')
        time.sleep(0.5)
        host.click_at(*host.wait_widget_ending('/SelectLevel/Start').centre())
        host.wait(lambda: host.log().count("Load state '") >= 5, 'the host in the race', 60)
        time.sleep(5.0)

        join_env = {'QUILL_TEST_NET': base + ' --discovery-port %d --broadcast 127.255.255.255' % search_port}
        with GameDriver(exe, os.path.join(work, 'join'), env=join_env) as join:
            join.start(['-window', '-flush', '-g_TestAutoClient', '1'])
            join.wait(lambda: join.log().count("Load state '") >= 5, 'the joiner loading', 90)
            join.wait_text(texts['game_spectating'], 60)
            join.wait(lambda: clocks(join), 'a clock on the joiner', 30)
            first = clocks(join)
            time.sleep(3.0)
            second = clocks(join)
            shot = join.shot()
            print('the joiner: %s, clocks %s then %s' % (shot, first, second))
            if first == second or '0:00' in first + second:
                fail('the joiner\'s clock reads %s, then %s' % (first, second), join)
            if 'Critical error' in join.log() + host.log():
                fail('a critical error was logged', join)
    print('late join: the joiner spectates with the host\'s clock running')


if __name__ == '__main__':
    main()
