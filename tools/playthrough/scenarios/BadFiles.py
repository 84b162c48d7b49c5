#!/usr/bin/env python3
"""Bad files at the start: a folder whose "settings.xml" is cut in half and
whose "characters/" holds one good and one truncated ".chr". The game starts
to the attract mode; the log names each bad file once; the good character is
listed; no file of the folder is lost or overwritten but "settings.xml", by a
complete one, with the cut one kept beside it.

Then the two bad starts of the launcher and the command line: the launcher
in a folder whose "Quillmoor" is missing writes its one "Failed to start"
line on GO and closes; the game started with an unknown argument starts
anyway and logs it once.
"""
import glob
import hashlib
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import playthrough  # noqa: E402

GOOD = 'Wren'
BROKEN = 'Thistle'
UNKNOWN = '-nosuchoption'
SETTINGS = [('r_WindowedMode', '1'), ('r_DisplayWidth', '800'), ('r_DisplayHeight', '600'), ('r_Fog', '1'),
            ('r_Shadows', '1'), ('g_InvertLook', '0')]


def digests(folder):
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, 'rb') as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def bad_folder(s, chartool):
    def edit(folder):
        for name in (GOOD, BROKEN):
            done = subprocess.run([chartool, '--game', folder, 'new', name], capture_output=True, text=True)
            if done.returncode != 0:
                raise RuntimeError('chartool new %s: %s' % (name, done.stderr))
        broken = os.path.join(folder, 'characters', BROKEN + '.chr')
        with open(broken, 'rb') as f:
            data = f.read()
        with open(broken, 'wb') as f:
            f.write(data[:len(data) // 2])
        # A complete settings file as the game writes it, then cut.
        settings = os.path.join(folder, 'settings.xml')
        text = ('<?xml version="1.0" ?>\n<Root>\n' +
                ''.join('    <Var Name="%s" Value="%s" />\n' % pair for pair in SETTINGS) + '</Root>\n').encode()
        with open(settings, 'wb') as f:
            f.write(text[:len(text) // 2])
    return edit


def once(s, game, name):
    lines = [line for line in game.log().splitlines() if name in line]
    s.check(len(lines) == 1, 'one log line naming %s, found %d: %r' % (name, len(lines), lines))


def play(s):
    chartool = os.path.join(s.build, 'tools', 'chartool', 'chartool')
    game = s.player('game')
    with s.stage('the bad folder'):
        game.prepare(bad_folder(s, chartool))
        for stale in glob.glob(os.path.join(game.work, 'settings.xml.bad*')):
            os.remove(stale)
        before = digests(game.work)
        cut = open(os.path.join(game.work, 'settings.xml'), 'rb').read()
        s.check(b'</Root>' not in cut, 'a cut settings file')
    with s.stage('start to the attract mode'):
        launched = time.monotonic()
        game.start(['-window', UNKNOWN])
        game.first_shot(timeout=60)
        s.figure('seconds_launch_to_first_frame', round(time.monotonic() - launched, 2))
        game.wait_text(s.text('mainmenu_quit'), timeout=60)
        game.expect_moving('the attract mode')
        s.figure('seconds_launch_to_moving_attract', round(time.monotonic() - launched, 2))
        s.picture(game, 'the attract mode despite the bad files')
    with s.stage('the log'):
        once(s, game, 'settings.xml')
        once(s, game, UNKNOWN)
    with s.stage('the good character listed'):
        game.click_text(s.text('mainmenu_campaign'))
        game.wait_text(GOOD)
        s.figure('seconds_launch_to_footer_click', round(time.monotonic() - launched, 2))
        s.picture(game, 'the good character listed')
        s.check(not any(BROKEN in w.text for w in game.gui_map().values()), 'no entry for the broken character')
        once(s, game, BROKEN + '.chr')
    with s.stage('quit'):
        game.click_at(*game.wait_widget_ending('/SelectCharacter/Quit').centre())
        game.wait(lambda: not any(p.endswith('/SelectCharacter/Quit') for p in game.gui_map()),
                  'the character list closed')
        game.click_text(s.text('mainmenu_quit'))
        s.check(game.wait_exit(5) == 0, 'the game to exit 0 within 5 s')
        s.check('Critical error' not in game.log(), 'no "Critical error" line')
    with s.stage('no file lost'):
        after = digests(game.work)
        for name, digest in before.items():
            if name == 'settings.xml':
                continue
            s.check(after.get(name) == digest, '%s kept as it was' % name)
        kept = [n for n in after if n.startswith('settings.xml.bad')]
        s.check(len(kept) == 1 and after[kept[0]] == before['settings.xml'],
                'the cut settings kept beside the new one (%s)' % kept)
        settings = open(os.path.join(game.work, 'settings.xml'), 'rb').read()
        s.check(settings.rstrip().endswith(b'</Root>'), 'a complete "settings.xml"')

    missing = s.player('no-game')
    with s.stage('launcher without the game'):
        missing.prepare()
        os.remove(os.path.join(missing.work, 'Quillmoor'))
        missing.start_launcher()
        s.picture(missing, 'the launcher, no game beside it')
        missing.launcher_click('go')
        code = missing.launcher.wait(10)
        s.check(code is not None, 'the launcher to close')
        with open(os.path.join(missing.work, 'QuillmoorLauncher.log'), encoding='utf-8', errors='replace') as f:
            lines = [line for line in f.read().splitlines() if 'Failed to start' in line]
        s.check(len(lines) == 1, 'one "Failed to start" line, found %r' % lines)
        s.check(code == 0, 'the launcher to exit 0 (it exited %s)' % code)
        shown = missing.xdotool('search', '--onlyvisible', '--name', '.').split()
        s.check(not shown, 'no window left on the display (no box), found %s' % shown)


if __name__ == '__main__':
    playthrough.main('BadFiles', play)
