"""Scripted play of the whole game, as a player meets it, in real windows.

A scenario is a script in tools/playthrough/scenarios/<Name>.py:

    import playthrough

    def play(s):                                  # s: playthrough.Scenario
        game = s.player('game')                   # a Player: own folder, own Xvfb
        with s.stage('first start'):              # every wait inside names this stage
            game.prepare()                        # fresh copy of the game folder
            game.start(['-window'])
            game.wait_text(s.text('mainmenu_quit'), timeout=60)
            s.picture(game, 'the footer')         # F11 shot (or import -window)
        s.figure('seconds_to_footer', s.elapsed())
        with s.stage('quit'):
            game.click_text(s.text('mainmenu_quit'))
            s.check(game.wait_exit(5) == 0, 'the game exits 0')

    if __name__ == '__main__':
        playthrough.main('FirstStart', play)

Scenario(name, build_dir=None)
    build_dir: --build-dir, else QUILL_BUILD_DIR, else <source>/build.
    s.game_folder      <build>/game (the executables and data)
    s.out              <build>/playthrough/<name>/ (emptied at the start):
                       pictures NN-<stage>.png, <player>-Quillmoor.log,
                       <player>-CEGUI.log, figures.json, failure.txt
    s.work             QUILL_TEST_TMP/<name>, else <build>/test-tmp/Game_Playthrough_<name>
    s.player(label, env=None, timeout=60) -> Player in s.work/<label>
    s.stage(name)      context manager; a failure inside it is reported as
                       "stage '<name>': <what it waited for>"
    s.picture(player, caption='') -> path of the PNG (game: F11; launcher and
                       any window: import -window); listed with its stage
                       and seconds since the scenario started
    s.figure(key, value), s.elapsed(), s.text(locale key), s.check(cond, what)
    playthrough.main(name, play) runs it, writes figures.json and index.html,
                       exits 0 on success, 1 naming the stage on failure.

Player (a tests/Support/gamedriver.GameDriver) adds:
    prepare(edit=None)          fresh folder; edit(folder) may change files first
    start(args), start_launcher(), launcher_click(control), launcher_choose(control, downs),
    adopt_game() (the game the launcher started), first_shot() (F11 until a shot comes)
    wait_exit(timeout) -> exit code; processes() -> {name: exit code}
    traces() (dicts: step state paused phase restart result unit heading cheats frames),
    others(after=0) ({slot: [(step, position)]}), latest(), wait_trace(test, what, after=0, timeout=None),
    hold_steps(keys, steps), type_slowly(text), click_text(text),
    expect_moving(what, timeout) -> (changed, clear, total),
    peak_kb -> {process name: peak resident kB} (sampled while running)
    cores(seconds) -> the game's processor time over the next seconds over
                   the wall time (all threads)
Python 3, standard library only (pictures of other windows: ImageMagick's import).
"""
import contextlib
import ctypes
import html
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import threading
import time
import traceback
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'Support'))
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'Source', 'Root'))
from gamedriver import GameDriver, bmp_complete, read_bmp, read_locale  # noqa: E402
from FrontEndClicks import CLEAR, compare, cegui_log  # noqa: E402

LOCALE = os.path.join(SOURCE, 'tools', 'locale', 'english.tsv')
TRACE = re.compile(r'trace (\d+): state (\S+) paused (\d) phase (-?\d+) restart (-?\d+) result (-?\d+) '
                   r'unit (\S+) (\S+) (\S+) heading (\S+) camera \S+ \S+ \S+ cheats 0x([0-9a-f]+)'
                   r'(?: frames (\d+))?')
OTHER = re.compile(r'trace (\d+): player (\d+) unit (\S+) (\S+) (\S+)')
# The launcher's controls (template 129) in dialog units: x y width height.
LAUNCHER_CONTROLS = {'go': (115, 112, 78, 19), 'quality': (89, 22, 95, 16), 'size': (87, 49, 98, 14),
                     'web': (24, 111, 78, 19), 'debug': (24, 87, 96, 15)}
LAUNCHER_TITLE = 'Quillmoor Launcher'
PR_SET_CHILD_SUBREAPER = 36


class StageFailed(Exception):
    pass


def become_subreaper():
    """Programs the launcher starts and leaves become our children: their
    exit codes can be read."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def write_png(path, width, height, rows):
    """rows: a list of height bytes objects of width * 3 RGB bytes each."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    raw = b''.join(b'\0' + row for row in rows)
    with open(path + '.tmp', 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))
    os.replace(path + '.tmp', path)


def bmp_to_png(bmp, png):
    with open(bmp, 'rb') as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], 'little')
    width = int.from_bytes(data[18:22], 'little', signed=True)
    height = int.from_bytes(data[22:26], 'little', signed=True)
    step = int.from_bytes(data[28:30], 'little') // 8
    stride = (width * step + 3) // 4 * 4
    rows = []
    for line in range(abs(height)):
        at = offset + (line if height < 0 else abs(height) - 1 - line) * stride
        src = data[at:at + width * step]
        row = bytearray(width * 3)
        row[0::3], row[1::3], row[2::3] = src[2::step], src[1::step], src[0::step]
        rows.append(bytes(row))
    write_png(png, width, abs(height), rows)


class Process:
    """A program we did not start but that became our child (the game the
    launcher starts): enough of Popen for GameDriver."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            try:
                pid, status = os.waitpid(self.pid, os.WNOHANG)
            except ChildProcessError:
                return self.returncode
            if pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(str(self.pid), timeout)
            time.sleep(0.05)
        return self.returncode

    def send_signal(self, sig):
        if self.poll() is None:
            os.kill(self.pid, sig)

    def kill(self):
        self.send_signal(signal.SIGKILL)


def peak_kb(pid):
    try:
        with open('/proc/%d/status' % pid) as f:
            for line in f:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def processor_seconds(pid):
    """User and system time of the process, all its threads, in seconds."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            fields = f.read().rsplit(')', 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')
    except (OSError, IndexError, ValueError):
        return None


class Player(GameDriver):
    def __init__(self, scenario, label, env=None, timeout=60.0):
        super().__init__(os.path.join(scenario.game_folder, 'Quillmoor'), os.path.join(scenario.work, label),
                         env=env, timeout=timeout)
        self.scenario = scenario
        self.label = label
        self.launcher = None
        self.launcher_window = None
        self.peak = {}
        self.exits = {}
        self._watched = []
        self._sampler = None
        self._stop = threading.Event()

    # --- folder and processes -------------------------------------------------
    def prepare(self, edit=None):
        """A fresh copy of the game folder; edit(folder) may then change it."""
        self.prepare_folder()
        if edit:
            edit(self.work)

    def start(self, args=('-window',), prepare=False):
        super().start(args, prepare=prepare)
        self.watch('Quillmoor', self.game)
        return self

    def watch(self, name, process):
        self._watched.append((name, process))
        if not self._sampler:
            self._sampler = threading.Thread(target=self._sample, daemon=True)
            self._sampler.start()

    def _sample(self):
        while not self._stop.is_set():
            for name, process in list(self._watched):
                if process.returncode is None:
                    kb = peak_kb(process.pid)
                    if kb:
                        self.peak[name] = max(kb, self.peak.get(name, 0))
            self._stop.wait(0.25)

    def cores(self, seconds):
        """Processor time the game used over the next seconds, all threads,
        over the wall time: the cores it kept busy; None when unreadable."""
        start, began = processor_seconds(self.game.pid), time.monotonic()
        time.sleep(seconds)
        end, wall = processor_seconds(self.game.pid), time.monotonic() - began
        return round((end - start) / wall, 2) if start is not None and end is not None else None

    def start_launcher(self):
        """QuillmoorLauncher from the folder, its window found by its title."""
        if not self.xvfb:
            self.start_display()
        if os.path.exists(self.map_path):
            os.remove(self.map_path)
        # The game the launcher starts inherits its stderr.
        with open(self.stderr_path, 'ab') as stderr:
            self.launcher = subprocess.Popen([os.path.join(self.work, 'QuillmoorLauncher')], cwd=self.work,
                                             env=self.env(), stdout=subprocess.DEVNULL, stderr=stderr)
        self.watch('QuillmoorLauncher', self.launcher)

        def window():
            if self.launcher.poll() is not None:
                raise RuntimeError('the launcher ended (%s) before its window showed' % self.launcher.returncode)
            ids = self.xdotool('search', '--onlyvisible', '--name', '^%s$' % LAUNCHER_TITLE).split()
            return ids[0] if ids else None
        self.launcher_window = self.wait(window, 'the launcher window "%s"' % LAUNCHER_TITLE)
        self.xdotool('windowfocus', '--sync', self.launcher_window)
        time.sleep(0.3)
        return self.launcher_window

    def launcher_click(self, control):
        x, y, w, h = LAUNCHER_CONTROLS[control]
        cx = (x * 6 + 2) // 4 + ((w * 6 + 2) // 4) // 2
        cy = (y * 13 + 4) // 8 + ((h * 13 + 4) // 8) // 2
        self.xdotool('mousemove', '--window', self.launcher_window, cx, cy, 'click', 1)
        time.sleep(0.3)

    def launcher_choose(self, control, downs):
        """Opens a list of the launcher and moves down that many entries."""
        self.launcher_click(control)
        for _ in range(downs):
            self.xdotool('key', 'Down')
            time.sleep(0.1)
        self.xdotool('key', 'Return')
        time.sleep(0.3)

    def adopt_game(self, timeout=None):
        """The game the launcher started: its process and window."""
        exe = os.path.realpath(os.path.join(self.work, 'Quillmoor'))

        def find():
            for entry in os.listdir('/proc'):
                if entry.isdigit():
                    try:
                        if os.path.realpath('/proc/%s/exe' % entry) == exe:
                            return int(entry)
                    except OSError:
                        continue
            return None
        pid = self.wait(find, 'the game process started by the launcher', timeout)
        self.game = Process(pid)
        self.watch('Quillmoor', self.game)
        self.window = self.wait(self.find_window, 'the game window', timeout)
        # The launcher had the keyboard focus; the game's window takes it over
        # as a window manager would give it.
        self.xdotool('windowfocus', '--sync', self.window)
        return self.game

    def first_shot(self, timeout=None):
        """F11 pressed until a shot is written (keys sent while the game
        still loads are lost): the path of the first frame the game drew."""
        folder = os.path.join(self.work, 'screenshots')
        before = set(os.listdir(folder))

        def written():
            self.key('F11')
            time.sleep(0.3)
            return next((n for n in sorted(set(os.listdir(folder)) - before) if n.endswith('.bmp')), None)
        path = os.path.join(folder, self.wait(written, 'a first screenshot (F11)', timeout))
        self.wait(lambda: bmp_complete(path), 'the screenshot written', timeout)
        return path

    def wait_exit(self, timeout=5.0):
        """The game's exit code within the time (None when it runs on)."""
        try:
            code = self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        self.exits['Quillmoor'] = code
        return code

    def processes(self):
        """Exit codes of the programs started so far (None: still running)."""
        found = dict(self.exits)
        for name, process in self._watched:
            found[name] = process.poll()
        return found

    def stop(self):
        self._stop.set()
        if self.launcher and self.launcher.poll() is None:
            self.launcher.terminate()
            try:
                self.launcher.wait(5)
            except subprocess.TimeoutExpired:
                self.launcher.kill()
        super().stop()

    # --- pictures -------------------------------------------------------------
    def picture(self, path):
        """The game's window through F11 when it runs, else any window of the
        display (the launcher) through import -window."""
        if self.game and self.game.poll() is None and self.window:
            bmp_to_png(self.shot(), path)
        else:
            window = self.launcher_window or 'root'
            done = subprocess.run(['import', '-window', window, path], env=self.env(), capture_output=True)
            if done.returncode != 0:
                raise RuntimeError('import -window %s: %s' % (window, done.stderr.decode(errors='replace')))
        return path

    # --- the trace ------------------------------------------------------------
    def traces(self):
        found = []
        for m in TRACE.finditer(self.log()):
            unit = None if m.group(7) == '-' else tuple(float(m.group(i)) for i in (7, 8, 9))
            found.append({'step': int(m.group(1)), 'state': m.group(2), 'paused': int(m.group(3)),
                          'phase': int(m.group(4)), 'restart': int(m.group(5)), 'result': int(m.group(6)),
                          'unit': unit, 'heading': None if m.group(10) == '-' else float(m.group(10)),
                          'cheats': int(m.group(11), 16), 'frames': int(m.group(12) or 0)})
        return found

    def others(self, after=0):
        """{player slot: [(step, (x, y, z)), ...]} of the other players' units
        in the trace lines after that step (the host's trace only)."""
        found = {}
        for m in OTHER.finditer(self.log()):
            if m.group(3) != '-' and int(m.group(1)) > after:
                found.setdefault(int(m.group(2)), []).append(
                    (int(m.group(1)), tuple(float(m.group(i)) for i in (3, 4, 5))))
        return found

    def latest(self):
        found = self.traces()
        return found[-1] if found else {'step': 0, 'state': '-', 'unit': None, 'heading': None}

    def wait_trace(self, test, what, after=0, timeout=None):
        return self.wait(lambda: next((t for t in self.traces() if t['step'] > after and test(t)), None),
                         'trace: ' + what, timeout)

    def wait_latest(self, test, what, after=0, timeout=None):
        """The latest trace after that step that passes the test, once one does."""
        return self.wait(lambda: next((t for t in reversed(self.traces()) if t['step'] > after and test(t)), None),
                         'trace: ' + what, timeout)

    def hold_steps(self, keys, steps):
        """Holds the keys for at least that many game steps."""
        start = self.latest()['step']
        for key in keys:
            self.xdotool('keydown', '--window', self.window, key)
        try:
            return self.wait_trace(lambda t: t['step'] >= start + steps, '%d steps' % steps, start)
        finally:
            for key in reversed(keys):
                self.xdotool('keyup', '--window', self.window, key)

    def type_slowly(self, text, pause=0.25):
        """One key at a time with room between (the game takes at most one
        new key a step for typed codes)."""
        names = {'.': 'period', ' ': 'space', '-': 'minus', '_': 'underscore'}
        for c in text:
            self.key(names.get(c, c))
            time.sleep(pause)

    # --- the screen -----------------------------------------------------------
    def click_text(self, text, timeout=None):
        widget = self.wait_text(text, timeout)
        self.click_at(*widget.centre())
        return widget

    def cegui_log(self):
        return cegui_log(self.work)

    def expect_moving(self, what, timeout=30.0):
        """Two shots 1 s apart differ in the world area, with under 1% clear
        colour there; (changed, clear, total) of the last pair."""
        deadline = time.monotonic() + timeout
        while True:
            first = read_bmp(self.shot())
            time.sleep(1.0)
            second = read_bmp(self.shot())
            changed, clear, total = compare(first, second)
            if clear * 100 >= total:
                raise AssertionError('%s: %d of %d world pixels are the clear colour %s' %
                                     (what, clear, total, CLEAR))
            if changed >= total // 500:
                return changed, clear, total
            if time.monotonic() > deadline:
                raise AssertionError('%s: the picture stands still (%d of %d pixels changed)' %
                                     (what, changed, total))


class Scenario:
    def __init__(self, name, build_dir=None):
        self.name = name
        self.build = os.path.abspath(build_dir or os.environ.get('QUILL_BUILD_DIR') or os.path.join(SOURCE, 'build'))
        self.game_folder = os.path.join(self.build, 'game')
        self.root = os.path.join(self.build, 'playthrough')
        self.out = os.path.join(self.root, name)
        tmp = os.environ.get('QUILL_TEST_TMP')
        self.work = os.path.join(tmp, name) if tmp else os.path.join(self.build, 'test-tmp', 'Game_Playthrough_' + name)
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        self.started = time.monotonic()
        self.current = None
        self.stages = []
        self.pictures = []
        self.figures = {}
        self.players = []
        self.texts = read_locale(LOCALE)

    def elapsed(self):
        return round(time.monotonic() - self.started, 2)

    def text(self, key):
        return self.texts[key]

    def player(self, label, env=None, timeout=60.0):
        player = Player(self, label, env, timeout)
        self.players.append(player)
        return player

    @contextlib.contextmanager
    def stage(self, name):
        outer = self.current
        self.current = name
        entry = {'stage': name, 'start': self.elapsed()}
        self.stages.append(entry)
        try:
            yield
        except StageFailed:
            raise
        except Exception as error:
            detail = str(error).split('\n', 1)
            raise StageFailed("stage '%s': %s" % (name, detail[0] or type(error).__name__)) from error
        finally:
            entry['end'] = self.elapsed()
            self.current = outer

    def check(self, condition, what):
        if not condition:
            raise AssertionError('expected ' + what)

    def figure(self, key, value):
        self.figures[key] = value
        return value

    def picture(self, player, caption=''):
        stage = self.current or '-'
        slug = re.sub(r'[^a-z0-9]+', '-', (stage + ' ' + caption).lower()).strip('-')[:60]
        path = os.path.join(self.out, '%02d-%s.png' % (len(self.pictures) + 1, slug))
        at = self.elapsed()
        player.picture(path)
        self.pictures.append({'file': os.path.basename(path), 'stage': stage, 'caption': caption, 'seconds': at,
                              'player': player.label})
        return path

    # --- results ----------------------------------------------------------------
    def keep_logs(self):
        for player in self.players:
            for name in ('Quillmoor.log', 'CEGUI.log', 'QuillmoorLauncher.log'):
                source = os.path.join(player.work, name)
                if os.path.exists(source):
                    shutil.copyfile(source, os.path.join(self.out, '%s-%s' % (player.label, name)))
            if player.peak:
                for process, kb in player.peak.items():
                    self.figures.setdefault('peak_resident_kb', {})['%s %s' % (player.label, process)] = kb

    def write(self, error=None):
        self.keep_logs()
        result = {'scenario': self.name, 'passed': error is None, 'failure': error, 'seconds': self.elapsed(),
                  'figures': self.figures, 'stages': self.stages, 'pictures': self.pictures}
        with open(os.path.join(self.out, 'figures.json.tmp'), 'w') as f:
            json.dump(result, f, indent=2)
        os.replace(os.path.join(self.out, 'figures.json.tmp'), os.path.join(self.out, 'figures.json'))
        return write_index(self.root)


def write_index(root):
    """<root>/index.html: every scenario's pictures in order, captioned."""
    parts = ['<!DOCTYPE html><html><head><meta charset="utf-8"><title>Quillmoor playthrough</title>'
             '<style>body{font-family:sans-serif;background:#222;color:#ddd}figure{display:inline-block;'
             'margin:6px}img{width:320px;border:1px solid #555}.fail{color:#f66}.pass{color:#6f6}'
             'pre{font-size:12px}</style></head><body><h1>Quillmoor playthrough</h1>']
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name, 'figures.json')
        if not os.path.isfile(path):
            continue
        with open(path) as f:
            result = json.load(f)
        state = 'pass' if result['passed'] else 'fail'
        parts.append('<h2>%s <span class="%s">%s</span> (%.1f s)</h2>' %
                     (html.escape(name), state, 'passed' if result['passed'] else 'FAILED', result['seconds']))
        if result['failure']:
            parts.append('<p class="fail">%s</p>' % html.escape(result['failure']))
        for picture in result['pictures']:
            caption = picture['stage'] + (': ' + picture['caption'] if picture['caption'] else '')
            parts.append('<figure><a href="%s/%s"><img src="%s/%s"></a><figcaption>%s<br>%.1f s</figcaption>'
                         '</figure>' % (name, picture['file'], name, picture['file'], html.escape(caption),
                                        picture['seconds']))
        parts.append('<pre>%s</pre>' % html.escape(json.dumps(result['figures'], indent=1)))
    parts.append('</body></html>')
    index = os.path.join(root, 'index.html')
    with open(index + '.tmp', 'w') as f:
        f.write('\n'.join(parts))
    os.replace(index + '.tmp', index)
    return index


def main(name, play):
    """Runs play(scenario); --build-dir DIR may name the build folder."""
    args = sys.argv[1:]
    build = args[args.index('--build-dir') + 1] if '--build-dir' in args else None
    become_subreaper()
    scenario = Scenario(name, build)
    error = None
    try:
        play(scenario)
    except StageFailed as failure:
        error = str(failure)
        trace = traceback.format_exc()
    except Exception as failure:  # outside any stage
        error = 'outside a stage: %s' % str(failure).split('\n', 1)[0]
        trace = traceback.format_exc()
    if error:
        with open(os.path.join(scenario.out, 'failure.txt'), 'w') as f:
            f.write(error + '\n\n' + trace)
            for player in scenario.players:
                f.write('\n--- %s Quillmoor.log (end)\n%s' % (player.label, player.log()[-6000:]))
    for player in scenario.players:
        with contextlib.suppress(Exception):
            player.stop()
    index = scenario.write(error)
    if error:
        print('FAIL %s: %s' % (name, error))
        print('pictures so far and logs: %s' % scenario.out)
        for player in scenario.players:
            print('--- %s Quillmoor.log (end)\n%s' % (player.label, player.log()[-3000:]))
            errors = player.stderr()
            if errors:
                print('--- %s stderr (end)\n%s' % (player.label, errors[-6000:]))
        sys.exit(1)
    print('playthrough %s passed in %.1f s: %s' % (name, scenario.elapsed(), index))
    print(json.dumps(scenario.figures, indent=1))
