#!/usr/bin/env python3
"""A campaign step and a restart, as a player meets them: a folder with no
"settings.xml" and no characters; the footer's "Campaign" opens the new
character screen, where the name is typed and Start clicked; the lobby shows
the first campaign with its first stage open and the second locked; the
first level is played and won with the puzzle cheat typed as keys; the win
screen shows "Stage complete!"; the lobby shows the bronze medal and the
second stage open. The window is closed as a window manager closes it; on
the next start the footer's player box names the character and its lobby
still shows the medal and the unlocked stage.
"""
import ctypes
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import playthrough  # noqa: E402

NAME = 'Wren Tallow'
FILE = 'Wren_Tallow.chr'
WIN_CHEAT = '.plumfeather'
BRONZE_RESULT = 4
# The first campaign's first level, and the tiles of its second stage (a
# tile's ID is the level index + 1).
FIRST_TILE = 1
SECOND_STAGE_TILES = {2, 3, 4}
CLIENT_MESSAGE = 33


def fresh_folder(folder):
    if os.path.exists(os.path.join(folder, 'settings.xml')):
        os.remove(os.path.join(folder, 'settings.xml'))
    shutil.rmtree(os.path.join(folder, 'characters'), ignore_errors=True)


class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]


def close_window(game):
    """WM_DELETE_WINDOW to the game's window, as a window manager sends it
    when the player closes the window."""
    x11 = ctypes.CDLL('libX11.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(game.display.encode())
    if not display:
        raise RuntimeError('cannot open display %s' % game.display)
    try:
        event = Event()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = int(game.window)
        event.xclient.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
        x11.XSendEvent(display, int(game.window), 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def ending(game, suffix):
    return game.wait_widget_ending(suffix)


def texts_ending(game, suffix):
    return [w.text for p, w in game.gui_map().items() if p.endswith(suffix)]


def tiles(game):
    return {w.id for p, w in game.gui_map().items() if '/SelectCampaignLevel/LevelList/' in p and w.id}


def list_texts(game):
    return [w.text for p, w in game.gui_map().items() if '/SelectCampaignLevel/LevelList' in p and w.text]


def type_name(game):
    box = ending(game, 'CreateCharacter/NameBox')
    time.sleep(1.0)

    def typed():
        return next(iter(texts_ending(game, 'CreateCharacter/NameBox')), '')
    # A loaded machine may reorder the keys of a burst: clear and type again.
    for attempt in range(3):
        game.click_at(*box.centre())
        for _ in range(len(typed())):
            game.hold(['BackSpace'], 0.3)
            time.sleep(0.3)
        game.xdotool('type', '--window', game.window, '--delay', 400, NAME)
        try:
            game.wait(lambda: typed() == NAME, 'the name box to read %r' % NAME, 20)
            return
        except TimeoutError:
            if attempt == 2:
                raise AssertionError('the name box reads %r, not %r' % (typed(), NAME))


def lobby_shows_progress(s, game, what):
    """The first level's bronze, stage 1 completed, stage 2 open with tiles."""
    stage1 = s.text('stage_completed').replace('%1', '1').replace('%2', s.text('rank_bronze'))
    stage2 = s.text('stage_unlocked').replace('%1', '2')
    game.wait(lambda: stage1 in list_texts(game), '%s: the heading %r' % (what, stage1))
    game.wait(lambda: stage2 in list_texts(game), '%s: the heading %r' % (what, stage2))
    game.wait(lambda: SECOND_STAGE_TILES <= tiles(game), '%s: tiles %s of the unlocked stage 2' %
              (what, sorted(SECOND_STAGE_TILES)))
    select_first_level(game)
    game.wait(lambda: s.text('rank_bronze') in texts_ending(game, 'SelectCampaignLevel/LevelStatus'),
              '%s: the first level\'s status %r' % (what, s.text('rank_bronze')))


def select_first_level(game):
    tile = game.wait(lambda: next((w for p, w in game.gui_map().items()
                                   if '/SelectCampaignLevel/LevelList/' in p and w.id == FIRST_TILE), None),
                     'the tile of the first level (ID %d)' % FIRST_TILE)
    game.click_at(*tile.centre())


def play(s):
    game = s.player('game', env={'QUILL_TEST_TRACE': '1'}, timeout=60)
    with s.stage('first start'):
        game.prepare(fresh_folder)
        launched = time.monotonic()
        game.start(['-window'])
        game.first_shot(timeout=60)
        s.figure('seconds_launch_to_first_frame', round(time.monotonic() - launched, 2))
        game.wait_text(s.text('mainmenu_quit'), timeout=60)
        s.figure('seconds_launch_to_footer', round(time.monotonic() - launched, 2))
        s.picture(game, 'the footer')
    with s.stage('new character'):
        game.click_text(s.text('mainmenu_campaign'))
        type_name(game)
        s.picture(game, 'the name typed')
        game.click_at(*ending(game, 'CreateCharacter/Start').centre())
        path = os.path.join(game.work, 'characters', FILE)
        game.wait(lambda: os.path.exists(path), 'the character file characters/' + FILE)
    with s.stage('campaign lobby'):
        game.wait(lambda: s.text('tour_title') in texts_ending(game, 'SelectCampaignLevel/CampaignName'),
                  'the campaign %r' % s.text('tour_title'))
        game.wait(lambda: s.text('stage_locked').replace('%1', '2') in list_texts(game), 'stage 2 locked')
        s.check(not (SECOND_STAGE_TILES & tiles(game)), 'no tile for the locked stage 2 (%s)' % sorted(tiles(game)))
        select_first_level(game)
        game.wait(lambda: s.text('rank_open') in texts_ending(game, 'SelectCampaignLevel/LevelStatus'),
                  'the first level\'s status %r' % s.text('rank_open'))
        s.picture(game, 'the lobby, stage 1 open')
    with s.stage('the first level'):
        started = time.monotonic()
        game.click_at(*ending(game, 'FrontEndGoPanel/Button1').centre())
        first = game.wait_trace(lambda t: t['state'] == 'AThirdPersonGameState', 'the play state', timeout=90)
        if first['paused']:
            # A level with a fly-by path starts with it; Space skips it.
            s.picture(game, 'the fly-by')
            game.key('space')
            game.wait_trace(lambda t: t['state'] == 'AThirdPersonGameState' and t['paused'] == 0,
                            'play after Space', first['step'])
        s.figure('seconds_start_to_playable', round(time.monotonic() - started, 2))
        game.wait_trace(lambda t: t['phase'] == 2 and t['unit'], 'the puzzle phase (2)', timeout=60)
        s.picture(game, 'the puzzle')
    with s.stage('won by the cheat'):
        typing = game.latest()
        typed_at = time.monotonic()
        game.type_slowly(WIN_CHEAT)
        last = game.latest()
        s.figure('puzzle_frames_per_second', round((last['frames'] - typing['frames']) / (time.monotonic() - typed_at), 1))
        won = game.wait_trace(lambda t: t['phase'] == 3 and t['result'] == BRONZE_RESULT,
                              'phase 3 with the bronze result (%d)' % BRONZE_RESULT)
        game.wait_trace(lambda t: True, 'a second of results', won['step'] + 30)
        s.picture(game, 'the result')
        game.key('space')
        game.wait_trace(lambda t: t['state'] == 'AFrontEndCampaignWinState', 'the win screen', won['step'])
    with s.stage('win screen'):
        title = s.text('campaign_endstage_title')
        game.wait(lambda: title in game.log() or any(title in w.text for w in game.gui_map().values()),
                  'the title %r' % title)
        time.sleep(2.5)
        s.picture(game, 'stage complete')
        here = game.latest()['step']
        game.key('space')
        game.wait_trace(lambda t: t['state'] == 'AFrontEndCampaignLobbyState', 'the lobby after the win screen',
                        here)
    with s.stage('medal in the lobby'):
        lobby_shows_progress(s, game, 'after the win')
        s.picture(game, 'bronze, stage 2 open')
    with s.stage('close the window'):
        close_window(game)
        code = game.wait_exit(10)
        s.check(code == 0, 'the game to exit 0 within 10 s of the window closing (%s)' % code)
        s.check('Critical error' not in game.log(), 'no "Critical error" line')
        settings = os.path.join(game.work, 'settings.xml')
        s.check(os.path.exists(settings) and FILE[:-4] in open(settings, encoding='utf-8').read(),
                'settings.xml naming the character')
    with s.stage('start again'):
        launched = time.monotonic()
        game.start(['-window'])
        game.wait(lambda: any(w.text == NAME for w in game.gui_map().values()),
                  'the footer\'s player box naming %r' % NAME, 60)
        s.figure('restart_seconds_launch_to_footer', round(time.monotonic() - launched, 2))
        s.picture(game, 'the footer names the character')
        game.click_text(s.text('mainmenu_campaign'))
        lobby_shows_progress(s, game, 'after the restart')
        s.picture(game, 'the medal and stage 2 kept')
    with s.stage('quit'):
        game.key('Escape')
        game.click_text(s.text('mainmenu_quit'))
        code = game.wait_exit(5)
        s.check(code == 0, 'the game to exit 0 within 5 s of Quit (%s)' % code)


if __name__ == '__main__':
    playthrough.main('Campaign', play)
