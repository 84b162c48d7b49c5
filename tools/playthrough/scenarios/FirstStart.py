#!/usr/bin/env python3
"""The first start, as a new player meets it: a folder with no "settings.xml"
and no "characters"; the launcher, "Windowed Mode", GO; the attract mode
moves; the footer's single race, the level list, map_race01 with "Race: 1
lap" and three computer players; Start, the fly-by, Space; 20 s of driving
with Up held and Left and Right held as needed; then round the lap to the finish by the
trace's position and heading, following the computer drivers' line; the
result texts, back to the front end, Quit: every process exits 0 within 5 s,
no "Critical error" line, "settings.xml" written. Figures: the cores the
game keeps busy (processor over wall time, all threads) in the attract mode
and while driving.
"""
import math
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import playthrough  # noqa: E402

DRIVE_SECONDS = 20.0
STEPS_PER_SECOND = 30  # the game's fixed step
TRACE_STEPS = 5        # a look at the jeep six times a game second
PLAYERS = 4
ATTRACT_CORES_SECONDS = 5.0  # the attract mode's processor time, paced


def fresh_folder(folder):
    for name in ('settings.xml',):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    shutil.rmtree(os.path.join(folder, 'characters'), ignore_errors=True)


def tile(game, level):
    return game.wait(lambda: next((w for w in game.gui_map().values() if w.image.endswith('/' + level)), None),
                     'the tile of ' + level)


def lobby_count(game):
    lines = [line for line in game.log().splitlines() if line.startswith('Lobby players (')]
    return int(lines[-1][len('Lobby players ('):].split(')')[0]) if lines else 0


def turn(before, after):
    return (after - before + 180.0) % 360.0 - 180.0


def length(trail):
    return sum(math.dist(a[:2], b[:2]) for a, b in zip(trail, trail[1:]))


class Driver:
    """Drives the jeep as a player does by eye: Up held, Left or Right held
    while the jeep heads off the line the computer drivers took (their trail
    from the trace), backing off when stuck, turning the jeep back over or
    respawning when that does not free it. Stuck and the heading are judged
    in game steps, read from the trace, so a loaded machine drives the same."""

    LOOK_AHEAD = 22.0      # units along the trail
    DEAD_ZONE = 6.0        # degrees
    LEAD_STEPS = 8         # how far on the heading is judged
    SHARP_TURN = 45.0      # degrees
    CORNER_SPEED = 12.0    # units a second
    LOST = 15.0            # units off the line's nearest point
    SKIP_WHEN_STUCK = 6    # points of the line (2 units apart)
    STUCK_STEPS = 2 * STEPS_PER_SECOND

    def __init__(self, game, since):
        self.game = game
        self.since = since
        self.trail = []
        self.index = 0
        self.seen = []
        self.taps = 0
        self.stuck = 0
        self.respawns = 0
        self.rate = 30.0
        self.placed = False
        self.keys = {}

    def follow(self):
        """The trail of the leading computer driver in this race, points at
        least 2 units apart."""
        best = []
        for seen in self.game.others(self.since).values():
            trail = []
            for _, point in seen:
                if not trail or math.dist(trail[-1][:2], point[:2]) >= 2.0:
                    trail.append(point)
            if length(trail) > length(best):
                best = trail
        # Each point the mean of it and its neighbours: a driver's swerve
        # (a power-up, a push) is not followed.
        best = [tuple(sum(p[k] for p in best[max(0, i - 1):i + 2]) / len(best[max(0, i - 1):i + 2])
                      for k in range(3)) for i in range(len(best))]
        if length(best) > length(self.trail):
            if best[:1] != self.trail[:1]:
                # Another driver leads: find the jeep's place on its line.
                self.index = 0
                self.placed = False
            self.trail = best

    def target(self, here):
        if len(self.trail) < 2:
            return None
        window = range(self.index, min(len(self.trail), self.index + 12))
        if not self.placed or math.dist(self.trail[self.index][:2], here[:2]) > self.LOST:
            # First look, a respawn or a push off the line: the nearest
            # point of all.
            window = range(len(self.trail))
            self.placed = True
        self.index = min(window, key=lambda i: math.dist(self.trail[i][:2], here[:2]))
        for i in range(self.index + 1, len(self.trail)):
            if math.dist(self.trail[i][:2], here[:2]) >= self.LOOK_AHEAD:
                return self.trail[i]
        # The line does not reach far enough yet (at the start it begins at
        # the leader's place on the grid, off to a side): straight on.
        return None

    def press(self, key, steps):
        """Holds the key for about that many game steps."""
        self.game.hold([key], max(0.05, steps / max(self.rate, 5.0)))

    def hold_key(self, name, key):
        """Keeps one of the held keys ('steer': Left, Right or None; 'gas':
        Up or None) down until it changes."""
        game = self.game
        if self.keys.get(name) == key:
            return
        if self.keys.get(name):
            game.xdotool('keyup', '--window', game.window, self.keys[name])
        if key:
            game.xdotool('keydown', '--window', game.window, key)
        self.keys[name] = key

    def release(self):
        for name in list(self.keys):
            self.hold_key(name, None)

    def step(self):
        """One look at the trace and the keys held until the next: steering
        is held while the heading a few steps on is off the line, so a slow
        machine steers late, not wide."""
        game = self.game
        last = self.seen[-1]['step'] if self.seen else game.latest()['step']
        now = game.wait_latest(lambda t: t['unit'] is not None, 'the jeep in the trace', last)
        if self.seen:
            self.rate = (now['step'] - self.seen[-1]['step']) / max(0.05, time.monotonic() - self.seen_at)
        before = self.seen[-1] if self.seen else None
        self.seen.append(now)
        self.seen_at = time.monotonic()
        self.follow()
        goal = self.target(now['unit'])
        if self.crawled(now, 3.0):
            # Stuck: back off turning away; stuck again, turn the jeep back
            # over first; a third time, respawn.
            self.stuck += 1
            self.release()
            # Aim past the spot: the leader's line may run deep into a
            # corner that the jeep cannot turn out of.
            self.index = min(len(self.trail) - 1, self.index + self.SKIP_WHEN_STUCK) if self.trail else 0
            if self.stuck >= 3:
                self.press('BackSpace', 10)
                self.stuck = 0
                self.respawns += 1
                self.placed = False
            else:
                if self.stuck == 2:
                    self.press('Control_L', 10)
                away = 'Right' if goal and turn(now['heading'], self.bearing(now, goal)) > 0 else 'Left'
                game.hold(['Down', away], 40 / max(self.rate, 5.0))
            self.hold_key('gas', 'Up')
            self.seen = []
            return now
        if self.crawled(now, None):
            self.stuck = 0
        if goal is None or now['heading'] is None:
            self.hold_key('steer', None)
            self.hold_key('gas', 'Up')
            return now
        heading, speed = now['heading'], 0.0
        if before and before['heading'] is not None and now['step'] > before['step']:
            steps = now['step'] - before['step']
            heading += turn(before['heading'], heading) / steps * self.LEAD_STEPS
            speed = math.dist(before['unit'][:2], now['unit'][:2]) / steps * STEPS_PER_SECOND
        error = turn(heading, self.bearing(now, goal))
        held = self.keys.get('steer')
        if abs(error) > self.DEAD_ZONE:
            key = 'Left' if error > 0 else 'Right'
        elif held and abs(error) > self.DEAD_ZONE / 3 and (error > 0) == (held == 'Left'):
            key = held
        else:
            key = None
        if key and key != held:
            self.taps += 1
        self.hold_key('steer', key)
        # A sharp corner at speed: braking while turning, as a player does
        # (a standing jeep does not turn, so only down to corner speed).
        self.hold_key('gas', 'Down' if abs(error) > self.SHARP_TURN and speed > self.CORNER_SPEED else 'Up')
        return now

    def crawled(self, now, under):
        """Over the last two seconds of game steps: with under, whether the
        jeep covered less than that (pushing a wall or another jeep crawls,
        it does not stand still); without, whether it ran free (over 10)."""
        past = [t for t in self.seen if now['step'] - t['step'] >= self.STUCK_STEPS]
        if not past:
            return False
        covered = math.dist(past[-1]['unit'][:2], now['unit'][:2])
        return covered < under if under is not None else covered > 10.0

    @staticmethod
    def bearing(now, goal):
        return math.degrees(math.atan2(goal[1] - now['unit'][1], goal[0] - now['unit'][0])) % 360.0

    def drive(self, until, seconds, what):
        """Steers until until(trace) holds; fails after the time."""
        deadline = time.monotonic() + seconds
        self.hold_key('gas', 'Up')
        try:
            while True:
                now = self.step()
                if until(now):
                    return now
                if time.monotonic() > deadline:
                    raise TimeoutError('%s within %.0f s (last trace: %s)' % (what, seconds, now))
        finally:
            self.release()


def play(s):
    game = s.player('game', env={'QUILL_TEST_TRACE': '1', 'QUILL_TEST_TRACE_STEPS': str(TRACE_STEPS)},
                    timeout=60)
    with s.stage('launcher'):
        game.prepare(fresh_folder)
        game.start_launcher()
        s.picture(game, 'the launcher')
        game.launcher_choose('size', 1)
        s.picture(game, 'Windowed Mode')
        launched = time.monotonic()
        game.launcher_click('go')
        s.check(game.launcher.wait(10) == 0, 'the launcher to close with 0 after GO')

    def since_launch():
        return round(time.monotonic() - launched, 2)

    with s.stage('first frame'):
        game.adopt_game()
        game.first_shot(timeout=60)
        s.figure('seconds_launch_to_first_frame', since_launch())
    with s.stage('attract mode'):
        game.wait_text(s.text('mainmenu_quit'), timeout=60)
        game.expect_moving('the attract mode')
        s.figure('seconds_launch_to_moving_attract', since_launch())
        s.figure('attract_cores', game.cores(ATTRACT_CORES_SECONDS))
        s.picture(game, 'the attract mode moves')
    with s.stage('single race'):
        game.click_text(s.text('mainmenu_singlerace'))
        game.wait(lambda: "'gui/layouts/SelectLevel.xml'" in game.cegui_log(), 'SelectLevel in CEGUI.log')
        s.figure('seconds_launch_to_footer_click', since_launch())
        s.picture(game, 'the level list')
    with s.stage('level choice'):
        game.click_text(s.text('race_lap1'))
        game.click_at(*tile(game, 'map_race01').centre())
        # The lobby opens with computer players of its own; easy ones are
        # added up to three.
        game.wait(lambda: lobby_count(game) in (1, 2, 3, 4), 'a "Lobby players" line of this lobby')
        while lobby_count(game) < PLAYERS:
            count = lobby_count(game)
            game.click_at(*game.wait_widget_ending('/SelectLevel/AddEasyAI').centre())
            game.wait(lambda: lobby_count(game) == count + 1, '"Lobby players (%d)"' % (count + 1))
        s.check(lobby_count(game) == PLAYERS, '%d players in the lobby' % PLAYERS)
        time.sleep(0.5)
        s.picture(game, 'map_race01, one lap, three computer players')
    with s.stage('fly-by'):
        started = time.monotonic()
        game.click_at(*game.wait_widget_ending('/SelectLevel/Start').centre())
        game.wait_trace(lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 1, 'the fly-by',
                        timeout=90)
        s.picture(game, 'the fly-by')
        here = game.latest()['step']
        game.key('space')
        game.wait_trace(lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 0, 'play after Space',
                        here)
        s.figure('seconds_start_to_playable', round(time.monotonic() - started, 2))
    with s.stage('driving'):
        race = game.wait_trace(lambda t: t['phase'] == 2 and t['unit'], 'the race phase (2)', timeout=60)
        driver = Driver(game, race['step'] - 1)
        first = game.wait_trace(lambda t: t['unit'] is not None, 'the jeep on the track', game.latest()['step'])
        began = time.monotonic()
        pictured = []

        # Twenty seconds of the game's time: a loaded machine steps slower
        # than the clock, and the jeep covers ground by steps.
        steps = int(DRIVE_SECONDS * STEPS_PER_SECOND)

        def twenty_seconds(t):
            if not pictured and t['step'] - first['step'] > steps // 2:
                pictured.append(s.picture(game, 'driving'))
            return t['step'] - first['step'] >= steps
        busy = playthrough.processor_seconds(game.game.pid)
        last = driver.drive(twenty_seconds, DRIVE_SECONDS * 4, '20 s of driving')
        busy = playthrough.processor_seconds(game.game.pid) - busy
        # The ground covered along the way: a lap bends back towards the
        # start, so the distance from it says little.
        moved = length([first['unit']] + [t['unit'] for t in game.traces()
                                          if first['step'] < t['step'] <= last['step'] and t['unit']])
        seconds = time.monotonic() - began
        s.figure('driving_units_moved', round(moved, 1))
        s.figure('driving_steering_taps', driver.taps)
        s.figure('driving_steps_per_second', round((last['step'] - first['step']) / seconds, 1))
        s.figure('driving_frames_per_second', round((last['frames'] - first['frames']) / seconds, 1))
        s.figure('driving_cores', round(busy / seconds, 2))
        s.check(moved >= 100.0, 'the jeep to move 100 units in 20 s (it moved %.1f)' % moved)
    with s.stage('round the lap'):
        finish = driver.drive(lambda t: t['result'] >= 3 or t['phase'] == 3, 180, 'the finish')
        s.figure('seconds_start_to_finish', round(time.monotonic() - started, 2))
        s.figure('respawns_on_the_way', driver.respawns)
    with s.stage('results'):
        # A player who finishes last ends the race: its results stand only for
        # the rules' end delay (3 s), so they are read before anything else.
        over = game.wait_trace(lambda t: t['phase'] == 3, 'the results phase (3)', finish['step'], timeout=60)
        game.wait_text(s.text('game_lap_finished'), timeout=30)
        s.picture(game, 'the results')
    with s.stage('back to the front end'):
        # The results take Space after a second of game time, unless the
        # end delay has already taken the game back.
        left = game.wait_trace(lambda t: t['step'] >= over['step'] + STEPS_PER_SECOND + TRACE_STEPS
                               or t['state'].startswith('AFrontEnd'), 'a second of the results', over['step'])
        if not left['state'].startswith('AFrontEnd'):
            game.key('space')
        game.wait_trace(lambda t: t['state'].startswith('AFrontEnd'), 'a front-end state', over['step'])
        game.wait_text(s.text('mainmenu_quit'), timeout=60)
        s.picture(game, 'the front end again')
    with s.stage('quit'):
        game.click_text(s.text('mainmenu_quit'))
        s.check(game.wait_exit(5) == 0, 'the game to exit 0 within 5 s of Quit')
        s.check(game.processes().get('QuillmoorLauncher') == 0, 'the launcher to have exited 0')
        s.check('Critical error' not in game.log(), 'no "Critical error" line in the log')
        s.check(os.path.isfile(os.path.join(game.work, 'settings.xml')), '"settings.xml" written')


if __name__ == '__main__':
    playthrough.main('FirstStart', play)
