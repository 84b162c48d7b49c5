#!/usr/bin/env python3
"""A LAN game on loopback, as two players meet it: two games with folders and
displays of their own, one random application id, host search to
127.255.255.255. The host opens "Multiplayer", "Host a game" and removes the
two computer players; the joiner opens "Multiplayer", "Join a game" and joins
by a click on the host's line in the list; a chat line typed on the joiner
shows in both lobbies; the host chooses "Arena: 3 lives" and map_arena01 and
starts; both reach play. The joiner stands still, backs away from the edge
with Down held and comes to rest: the host's trace of the joiner's unit moved
the same way and, after a second of standing still, is within 2 units of
where the joiner sees it. The host ends the game from its
popup and quits; the joiner shows the disconnect box, its OK leads back to
the front end, and its Quit ends it: both exit 0.
"""
import math
import os
import random
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import playthrough  # noqa: E402

WIRE = re.compile(r'trace (\d+): wire sent (\d+) received (\d+)')
HOSTING = re.compile(r"Hosting session '.*' on port (\d+), host search on port (\d+)")
# Units the two views of the joiner's jeep may differ by once it stands still.
SAME_PLACE = 2.0
STILL_STEPS = 30
# The jeeps start facing the arena's edge: the joiner backs towards the
# middle.
DRIVE_KEY = 'Down'
DRIVE_STEPS = 45
REST = 0.2


def wire(game):
    """(sent, received) wire bytes of the last trace, or None."""
    found = WIRE.findall(game.log())
    return (int(found[-1][1]), int(found[-1][2])) if found else None


def lobby_count(game, players):
    lines = [line for line in game.log().splitlines() if line.startswith('Lobby players (')]
    return bool(lines) and lines[-1].startswith('Lobby players (%d)' % players)


def widget(game, suffix):
    return game.wait_widget_ending(suffix)


def list_item(game, list_path, test, what):
    return game.wait(lambda: next((w for p, w in game.gui_map().items()
                                   if ('/' + list_path + '#') in p and test(w)), None), what)


def host_entry(s, join):
    """The host's line once the search is done (a refresh while it runs
    would drop the selection)."""
    def found():
        items = [w for p, w in join.gui_map().items() if '/SelectHost/HostList#' in p]
        if any(w.text == s.text('hosts_searching') for w in items):
            return None
        return next((w for w in items if '(127.0.0.1:' in w.text), None)
    return join.wait(found, "the host's line in the host list (searching done)")


def trace_after(game, steps, what):
    """The first trace at least that many steps after the latest one."""
    here = game.latest()['step']
    return game.wait_trace(lambda t: t['step'] >= here + steps, what, here)


def standing(game):
    units = [t['unit'] for t in game.traces()[-2:] if t['unit']]
    return len(units) == 2 and math.dist(*units) <= REST


def remote_slot(host, after_step):
    """The one other player the host traces after that step (the attract
    mode before it had computer players of its own)."""
    slots = [slot for slot, seen in host.others().items() if any(step > after_step for step, _ in seen)]
    return slots[0] if len(slots) == 1 else None


def remote_position(host, slot, after_step):
    """The host's latest view of that player's unit, at a step after after_step."""
    positions = [p for step, p in host.others().get(slot, []) if step > after_step]
    return positions[-1] if positions else None


def wait_remote(host, slot, what):
    here = host.latest()['step']
    return host.wait(lambda: remote_position(host, slot, here), what)


def start_to_footer(s, game):
    """A fresh folder, the game started in a window; the seconds from the
    launch to its first drawn frame and to the footer."""
    game.prepare()
    launched = time.monotonic()
    game.start(['-window'])
    game.first_shot(timeout=60)
    s.figure(game.label + '_seconds_launch_to_first_frame', round(time.monotonic() - launched, 2))
    game.wait_text(s.text('mainmenu_quit'), timeout=60)
    s.figure(game.label + '_seconds_launch_to_footer', round(time.monotonic() - launched, 2))


def play(s):
    guid = '%032x' % random.getrandbits(128)
    net = '--bind 127.0.0.1 --port 0 --guid ' + guid
    host = s.player('host', env={'QUILL_TEST_NET': net + ' --discovery-port 0', 'QUILL_TEST_TRACE': '1'})

    with s.stage('host starts'):
        start_to_footer(s, host)
        s.picture(host, 'the host at the front end')
    with s.stage('host a game'):
        host.click_text(s.text('mainmenu_multiplayer'))
        host.click_text(s.text('mpmenu_hostrace'))
        line = host.wait(lambda: HOSTING.search(host.log()), 'the log line "Hosting session ... host search on port"')
        search_port = int(line.group(2))
        host.wait(lambda: lobby_count(host, 3), 'the log line "Lobby players (3)" (the host and two computers)')
        for players in (2, 1):
            host.click_at(*widget(host, '/SelectLevel/RemoveAI').centre())
            host.wait(lambda: lobby_count(host, players), 'the log line "Lobby players (%d)"' % players)
        s.picture(host, 'the host lobby, computer players removed')

    join_net = net + ' --discovery-port %d --broadcast 127.255.255.255' % search_port
    join = s.player('join', env={'QUILL_TEST_NET': join_net, 'QUILL_TEST_TRACE': '1'})
    with s.stage('join from the host list'):
        start_to_footer(s, join)
        join.click_text(s.text('mainmenu_multiplayer'))
        join.click_text(s.text('mpmenu_joingame'))
        entry = host_entry(s, join)
        s.picture(join, 'the host list')
        join.click_at(*entry.centre())
        join.click_at(*widget(join, '/SelectHost/Start').centre())
        join.wait(lambda: "'gui/layouts/SelectLevel.xml'" in join.cegui_log(), 'SelectLevel in the joiner\'s CEGUI.log')
        for game, what in ((join, 'joiner'), (host, 'host')):
            game.wait(lambda g=game: lobby_count(g, 2), 'the log line "Lobby players (2)" on the ' + what)
        s.picture(join, 'the joiner in the lobby')

    with s.stage('chat'):
        said = 'hello from the joiner %d' % random.randrange(1000)
        join.click_at(*widget(join, '/SelectLevel/CommentLine').centre())
        # Slower than the driver's typing: a step takes its new keys in
        # scan-code order, and a loaded machine has long steps.
        join.xdotool('type', '--window', join.window, '--delay', 300, said)
        join.key('Return')
        for game, what in ((join, 'joiner'), (host, 'host')):
            game.wait(lambda g=game: any(line.startswith('Lobby: ') and line.endswith(': ' + said)
                                         for line in g.log().splitlines()),
                      'the chat line %r in the %s\'s log' % (said, what))
            game.wait(lambda g=game: any(said in w.text for p, w in g.gui_map().items() if '/CommentList' in p),
                      'the chat line in the %s\'s comment list' % what)
        s.picture(host, 'the chat line on the host')
        s.picture(join, 'the chat line on the joiner')

    with s.stage('arena chosen'):
        rules = list_item(host, 'GameTypeList', lambda w: w.text == s.text('arena_lastman_3lives'),
                          'the game type %r' % s.text('arena_lastman_3lives'))
        host.click_at(*rules.centre())
        tile = host.wait(lambda: next((w for w in host.gui_map().values() if w.image.endswith('/map_arena01')), None),
                         'the tile of map_arena01')
        host.click_at(*tile.centre())
        time.sleep(0.5)
        s.picture(host, 'map_arena01, three lives')
    with s.stage('both reach play'):
        started = time.monotonic()
        host.click_at(*widget(host, '/SelectLevel/Start').centre())
        in_play = {}
        for game, what in ((host, 'host'), (join, 'joiner')):
            in_play[what] = game.wait_trace(
                lambda t: t['state'] == 'AThirdPersonGameState' and t['phase'] == 2 and t['unit'],
                'the %s in play (AThirdPersonGameState, phase 2, a unit)' % what, timeout=90)
        s.figure('seconds_start_to_playable', round(time.monotonic() - started, 2))
        s.picture(host, 'the host in play')
        s.picture(join, 'the joiner in play')

    with s.stage('the joiner drives'):
        slot = host.wait(lambda: remote_slot(host, in_play['host']['step']),
                         "the host's trace of one other player's unit in play")
        trace_after(join, STILL_STEPS, 'the joiner standing still for %d steps' % STILL_STEPS)
        before = join.latest()
        remote_before = wait_remote(host, slot, "the host's view of the joiner's unit")
        wire_before, wire_time = wire(host), time.monotonic()
        join.hold_steps([DRIVE_KEY], DRIVE_STEPS)
        s.picture(join, 'the joiner drives')
        join.wait(lambda: standing(join), 'the joiner\'s jeep coming to rest (two traces within %.1f units)' % REST)
        trace_after(join, STILL_STEPS, 'the joiner standing still again')
        # One more trace on the host: its view has had the time to follow.
        wait_remote(host, slot, "the host's view after the drive")
        after = join.latest()
        remote_after = wait_remote(host, slot, "the host's view after a second of standing still")
        wire_after, wire_end = wire(host), time.monotonic()
        own = [b - a for a, b in zip(before['unit'], after['unit'])]
        seen = [b - a for a, b in zip(remote_before, remote_after)]
        moved = math.hypot(own[0], own[1])
        s.figure('joiner_units_moved', round(moved, 1))
        s.check(moved >= 5.0, '%s held for %d steps to move the joiner\'s jeep 5 units (it moved %.1f)' %
                (DRIVE_KEY, DRIVE_STEPS, moved))
        seen_moved = math.hypot(seen[0], seen[1])
        cosine = (own[0] * seen[0] + own[1] * seen[1]) / (moved * seen_moved) if seen_moved > 0 else 0.0
        s.check(cosine > 0.9, "the host to see the joiner's unit move the same way (own %s, seen %s)" %
                (fmt(own), fmt(seen)))
        gap = math.dist(after['unit'], remote_after)
        s.figure('joiner_host_view_gap_units', round(gap, 2))
        s.check(gap <= SAME_PLACE, "the host's view within %.0f units of the joiner's (%s and %s)" %
                (SAME_PLACE, fmt(after['unit']), fmt(remote_after)))
        seconds = wire_end - wire_time
        s.figure('joiner_steps_per_second', round((after['step'] - before['step']) / seconds, 1))
        s.figure('joiner_frames_per_second', round((after['frames'] - before['frames']) / seconds, 1))
        if wire_before and wire_after:
            s.figure('host_wire_bytes_per_second_sent', round((wire_after[0] - wire_before[0]) / seconds))
            s.figure('host_wire_bytes_per_second_received', round((wire_after[1] - wire_before[1]) / seconds))
        s.picture(host, "the host sees the joiner's jeep")

    with s.stage('the host ends the game'):
        host.key('Escape')
        host.click_text(s.text('mphostpopmenu_quit'))
        host.wait_text(s.text('mainmenu_quit'), timeout=60)
        s.picture(host, 'the host back at the front end')
    with s.stage('the joiner is disconnected'):
        join.wait_text(s.text('clientdisc_text'), timeout=60)
        s.picture(join, 'the disconnect box')
        join.click_text(s.text('ok'))
        join.wait_text(s.text('mainmenu_quit'), timeout=60)
        s.picture(join, 'the joiner back at the front end')
    with s.stage('both quit'):
        for game, what in ((host, 'host'), (join, 'joiner')):
            game.click_text(s.text('mainmenu_quit'))
            code = game.wait_exit(5)
            s.check(code == 0, 'the %s to exit 0 within 5 s after Quit (%s)' % (what, code))
            s.check('Critical error' not in game.log(), 'no "Critical error" line in the %s\'s log' % what)


def fmt(vector):
    return '(%s)' % ', '.join('%.1f' % v for v in vector)


if __name__ == '__main__':
    playthrough.main('Lan', play)
