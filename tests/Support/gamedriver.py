"""Drives the game in a real window, as a player would, for screen tests.

    with GameDriver(game_exe, work_folder) as game:
        game.start(['-window'])
        game.wait_widget('root_wnd/GuiCheck/Press')
        game.click('root_wnd/GuiCheck/Press')
        game.wait_log('GuiCheck clicked')

The game runs in a fresh copy of its folder under an Xvfb of its own, with
QUILL_TEST_GUI_MAP pointing at a map file the GUI manager rewrites after
every change: one line per visible window, "path x y w h id image text",
and per visible list item, "path#index x y w h id text" (tab-separated,
client pixels). xdotool moves, clicks, holds keys and types into the game's
window. Python 3, standard library only.
"""
import glob
import os
import shutil
import signal
import subprocess
import time

SCREEN = '1024x768x24'
# Seconds a shot may take before F11 is pressed again.
SHOT_RETRY = 2.0
# Seconds the game takes to step on after writing a shot.
SHOT_SETTLE = 0.4


class Widget:
    def __init__(self, fields):
        self.path = fields[0]
        self.x, self.y, self.w, self.h = (int(float(v)) for v in fields[1:5])
        self.id = int(fields[5]) if len(fields) > 5 and fields[5].lstrip('-').isdigit() else 0
        if '#' in self.path:
            self.image = ''
            self.text = fields[6] if len(fields) > 6 else ''
        else:
            self.image = fields[6] if len(fields) > 6 else ''
            self.text = fields[7] if len(fields) > 7 else ''

    def centre(self):
        return self.x + self.w // 2, self.y + self.h // 2


class GameDriver:
    def __init__(self, game_exe, work, env=None, timeout=60.0, screen=SCREEN):
        self.game_exe = os.path.abspath(game_exe)
        self.work = os.path.abspath(work)
        self.extra_env = dict(env or {})
        self.timeout = timeout
        self.xvfb = None
        self.game = None
        self.display = None
        self.window = None
        self.map_path = os.path.join(self.work, 'guimap.txt')
        self.stderr_path = os.path.join(self.work, 'stderr.txt')
        self.screen = screen

    # --- life cycle ---------------------------------------------------------
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def prepare_folder(self):
        shutil.rmtree(self.work, ignore_errors=True)
        shutil.copytree(os.path.dirname(self.game_exe), self.work, symlinks=False)
        for stale in ('Quillmoor.log', 'settings.xml', 'CEGUI.log', 'stderr.txt'):
            path = os.path.join(self.work, stale)
            if os.path.exists(path):
                os.remove(path)
        shutil.rmtree(os.path.join(self.work, 'screenshots'), ignore_errors=True)
        os.makedirs(os.path.join(self.work, 'screenshots'))

    def start_display(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_fd), '-screen', '0', self.screen, '-nolisten', 'tcp'],
                                     pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b''
        with os.fdopen(read_fd, 'rb') as pipe:
            while not number.endswith(b'\n'):
                byte = pipe.read(1)
                if not byte:
                    raise RuntimeError('Xvfb did not start')
                number += byte
        self.display = ':' + number.decode().strip()

    def env(self):
        env = dict(os.environ)
        env.update({'DISPLAY': self.display, 'QUILL_UNATTENDED': '1', 'QUILL_TEST_GUI_MAP': self.map_path,
                    'ALSOFT_DRIVERS': 'null', 'LIBGL_ALWAYS_SOFTWARE': '1'})
        env.pop('WAYLAND_DISPLAY', None)
        env.update(self.extra_env)
        return env

    def start(self, args=('-window',), prepare=True):
        if prepare:
            self.prepare_folder()
        if not self.xvfb:
            self.start_display()
        # A map left by an earlier run in the same folder describes no window
        # of this one: waiting on it would act before the GUI is up.
        if os.path.exists(self.map_path):
            os.remove(self.map_path)
        # The game's stderr goes to a file: a sanitizer report lands there.
        with open(self.stderr_path, 'ab') as stderr:
            self.game = subprocess.Popen([os.path.join(self.work, os.path.basename(self.game_exe))] + list(args),
                                         cwd=self.work, env=self.env(), stdout=subprocess.DEVNULL,
                                         stderr=stderr)
        try:
            self.window = self.wait(self.find_window, 'the game window')
        except TimeoutError as e:
            raise TimeoutError('%s\n%s' % (e, self.startup_report())) from None
        return self

    def startup_report(self):
        """What a game without a window is doing: the display's windows and
        the game's threads (with their stacks where gdb is at hand)."""
        lines = ['windows on %s:' % self.display]
        for wid in self.xdotool('search', '--name', '').split():
            lines.append('  %s pid %s %r' % (wid, self.xdotool('getwindowpid', wid).strip(),
                                               self.xdotool('getwindowname', wid).strip()))
        pid = self.game.pid
        for task in sorted(glob.glob('/proc/%d/task/*' % pid)):
            try:
                with open(task + '/comm') as f, open(task + '/wchan') as w:
                    lines.append('  thread %s %s waits in %s' % (os.path.basename(task), f.read().strip(),
                                                                 w.read().strip() or '-'))
            except OSError:
                pass
        if shutil.which('gdb'):
            lines.append(subprocess.run(['gdb', '-batch', '-p', str(pid), '-ex', 'thread apply all bt 20'],
                                        capture_output=True, text=True, timeout=60).stdout[-12000:])
        return '\n'.join(lines)

    def stop(self):
        if self.game and self.game.poll() is None:
            self.game.send_signal(signal.SIGTERM)
            try:
                self.game.wait(10)
            except subprocess.TimeoutExpired:
                self.game.kill()
                self.game.wait()
        self.game = None
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
            self.xvfb = None

    def exit_code(self, timeout=30.0):
        return self.game.wait(timeout)

    # --- waiting --------------------------------------------------------------
    def wait(self, probe, what, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while time.monotonic() < deadline:
            if self.game and self.game.poll() is not None:
                raise RuntimeError('the game ended (%s) while waiting for %s\n%s\n--- stderr (end)\n%s' %
                                   (self.game.returncode, what, self.log(), self.stderr()[-6000:]))
            found = probe()
            if found:
                return found
            time.sleep(0.1)
        raise TimeoutError('no %s within %.0f s\n%s' % (what, timeout or self.timeout, self.log()))

    def xdotool(self, *args):
        return subprocess.run(['xdotool'] + [str(a) for a in args], env=self.env(), capture_output=True,
                              text=True).stdout

    def find_window(self):
        ids = self.xdotool('search', '--onlyvisible', '--pid', self.game.pid).split()
        return ids[0] if ids else None

    def client_size(self):
        """(width, height) of the game window's client area."""
        geometry = self.xdotool('getwindowgeometry', self.window)
        size = [line for line in geometry.splitlines() if 'Geometry' in line][0].split()[-1]
        return tuple(int(v) for v in size.split('x'))

    def gui_map(self):
        try:
            with open(self.map_path, encoding='utf-8', errors='replace') as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return {}
        widgets = {}
        for line in lines:
            fields = line.split('\t')
            if len(fields) >= 5:
                widgets[fields[0]] = Widget(fields)
        return widgets

    def wait_widget(self, path, timeout=None):
        return self.wait(lambda: self.gui_map().get(path), 'widget ' + path, timeout)

    def wait_widget_ending(self, suffix, timeout=None):
        """The first visible window whose path ends so (names the code makes
        in between, such as a scrollable pane's container, need not be known)."""
        return self.wait(lambda: next((w for p, w in self.gui_map().items() if p.endswith(suffix)), None),
                         'widget ' + suffix, timeout)

    def gui_text(self, text):
        """The first visible window whose text holds the text, or None."""
        return next((w for w in self.gui_map().values() if text in w.text), None)

    def wait_text(self, text, timeout=None):
        return self.wait(lambda: self.gui_text(text), 'text ' + repr(text), timeout)

    def log(self):
        try:
            with open(os.path.join(self.work, 'Quillmoor.log'), encoding='utf-8', errors='replace') as f:
                return f.read()
        except FileNotFoundError:
            return ''

    def stderr(self):
        """What the game wrote to stderr (sanitizer reports among it)."""
        try:
            with open(self.stderr_path, encoding='utf-8', errors='replace') as f:
                return f.read()
        except FileNotFoundError:
            return ''

    def shot_scale(self, width, height):
        """Maps client pixels of the GUI map to pixels of a screenshot of that
        size: shots hold the back buffer, which in a window may be larger than
        the client area."""
        root = self.gui_map().get('root_wnd')
        sx = width / root.w if root and root.w > 0 else 1.0
        sy = height / root.h if root and root.h > 0 else 1.0
        return lambda x, y: (min(width - 1, int(x * sx)), min(height - 1, int(y * sy)))

    def wait_log(self, text, timeout=None):
        return self.wait(lambda: text in self.log(), 'log line ' + repr(text), timeout)

    # --- acting -----------------------------------------------------------------
    def move(self, x, y):
        self.xdotool('mousemove', '--window', self.window, int(x), int(y))

    def settle(self, seconds=0.4, longest=1.5):
        """Waits until the GUI map has stood still for the seconds (at most
        the longest): a menu's buttons take clicks once they have settled."""
        deadline = time.monotonic() + longest
        while time.monotonic() < deadline:
            try:
                age = time.time() - os.path.getmtime(self.map_path)
            except OSError:
                return
            if age >= seconds:
                return
            time.sleep(0.05)

    def click_at(self, x, y, button=1):
        self.settle()
        self.move(x, y)
        time.sleep(0.2)
        self.xdotool('mousedown', '--window', self.window, button)
        time.sleep(0.2)
        self.xdotool('mouseup', '--window', self.window, button)
        time.sleep(0.1)

    def click(self, path, button=1):
        x, y = self.wait_widget(path).centre()
        self.click_at(x, y, button)

    def click_until(self, spot, done, what, timeout=None, every=10.0):
        """Clicks at spot (x, y), or at the centre of the widget a path
        names, until done() gives something, and gives it: again every
        `every` seconds, since a button takes a click only once it has
        settled in game time, which a loaded machine gives slowly. A done()
        that is true when the game has ended stops the clicks."""
        deadline = time.monotonic() + (timeout or self.timeout)
        while True:
            x, y = self.wait_widget(spot).centre() if isinstance(spot, str) else spot
            self.click_at(x, y)
            end = min(deadline, time.monotonic() + every)
            while time.monotonic() < end:
                found = done()
                if found:
                    return found
                if self.game and self.game.poll() is not None:
                    raise RuntimeError('the game ended (%s) while clicking for %s\n%s' %
                                       (self.game.returncode, what, self.log()))
                time.sleep(0.1)
            if time.monotonic() >= deadline:
                raise TimeoutError('no %s within %.0f s of clicks\n%s' % (what, timeout or self.timeout, self.log()))

    def drag(self, start, end, button=1, steps=8):
        """A drag as a hand makes it, slow enough that a game drawing a few
        frames a second on a loaded machine sees the button held over
        several of them."""
        self.move(*start)
        time.sleep(0.2)
        self.xdotool('mousedown', '--window', self.window, button)
        time.sleep(0.4)
        for i in range(1, steps + 1):
            self.move(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
            time.sleep(0.15)
        time.sleep(0.4)
        self.xdotool('mouseup', '--window', self.window, button)

    def hold(self, keys, seconds):
        for key in keys:
            self.xdotool('keydown', '--window', self.window, key)
        time.sleep(seconds)
        for key in reversed(keys):
            self.xdotool('keyup', '--window', self.window, key)

    def key(self, name):
        self.hold([name], 0.15)

    def type(self, text):
        # One character a step or slower: the game sends a step's new key
        # presses in scan-code order.
        self.xdotool('type', '--window', self.window, '--delay', 150, text)

    def shot(self, timeout=None):
        """Presses F11; the path of the new screenshot. A new run numbers its
        shots from 1 again, over the files of an earlier run in the folder:
        a file that changed counts as new."""
        folder = os.path.join(self.work, 'screenshots')
        before = shot_stamps(folder)
        pressed = [0.0]

        def taken():
            # A tap that falls inside one long step (such as the one that
            # writes the previous shot) never reaches the game: tap again.
            if time.monotonic() - pressed[0] > SHOT_RETRY:
                self.key('F11')
                pressed[0] = time.monotonic()
            return next((n for n, stamp in sorted(shot_stamps(folder).items()) if before.get(n) != stamp), None)
        name = self.wait(taken, 'a screenshot', timeout)
        path = os.path.join(folder, name)
        self.wait(lambda: bmp_complete(path), 'the screenshot written', timeout)
        time.sleep(SHOT_SETTLE)
        return path


def read_locale(path):
    """{key: text} of a locale table (key, tab, text; '#' starts a comment)."""
    texts = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or '\t' not in line:
                continue
            key, text = line.rstrip('\n').split('\t', 1)
            texts[key] = text
    return texts


def shot_stamps(folder):
    """{name: (modification time, inode)} of the bitmaps in the folder."""
    stamps = {}
    for name in os.listdir(folder):
        if name.endswith('.bmp'):
            try:
                info = os.stat(os.path.join(folder, name))
            except OSError:
                continue
            stamps[name] = (info.st_mtime_ns, info.st_ino)
    return stamps


def bmp_complete(path):
    """The bitmap's header is there and the file has the size it gives."""
    try:
        with open(path, 'rb') as f:
            head = f.read(6)
        return len(head) == 6 and head[:2] == b'BM' and os.path.getsize(path) >= int.from_bytes(head[2:6], 'little')
    except OSError:
        return False


def read_bmp(path):
    """(width, height, pixel) of a 24- or 32-bit bitmap; pixel(x, y) is (r, g, b), rows top first."""
    with open(path, 'rb') as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], 'little')
    width = int.from_bytes(data[18:22], 'little', signed=True)
    height = int.from_bytes(data[22:26], 'little', signed=True)
    bits = int.from_bytes(data[28:30], 'little')
    step = bits // 8
    row = (width * step + 3) // 4 * 4
    top_down = height < 0
    height = abs(height)

    def pixel(x, y):
        line = y if top_down else height - 1 - y
        at = offset + line * row + x * step
        return data[at + 2], data[at + 1], data[at]
    return width, height, pixel
