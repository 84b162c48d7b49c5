#!/usr/bin/env bash
# Runs the game briefly in a folder of its own and checks how it ends:
#   GameRun.sh <game executable> <work folder>
# First run: the window is closed during start-up (an injected close), with
# "-window -r_DisplayWidth 1024". Second run: closed after 30 frames. Both
# must end with exit code 0, begin the log with the version lines and keep
# the display width in "settings.xml". Then a window size no window can
# have, and no display at all.
set -euo pipefail
source "$(dirname "$0")/../../GameTestSupport.sh"
prepare_game_folder "$1" "$2"

check_log() {
  [ -f Quillmoor.log ] || fail "no Quillmoor.log"
  [ "$(sed -n 1p Quillmoor.log)" = "Running Quillmoor.log: v1.02 (build Tue Aug 23 13:32:25 2005)" ] \
    || fail "first log line"
  [ "$(sed -n 2p Quillmoor.log)" = "Asserts off" ] || fail "second log line"
  grep -q "Windowed" Quillmoor.log || fail "command line not logged"
  grep -q "Created D3DDevice" Quillmoor.log || fail "no device"
  ! grep -q "Critical error" Quillmoor.log || fail "critical error"
}

check_settings() {
  [ -f settings.xml ] || fail "no settings.xml"
  grep -q 'Name="r_DisplayWidth" Value="1024"' settings.xml || fail "r_DisplayWidth not saved"
}

export QUILL_UNATTENDED=1
code=0
QUILL_TEST_CLOSE_AFTER_FRAMES=0 run timeout 60 ./Quillmoor -window -r_DisplayWidth 1024 || code=$?
[ "$code" -eq 0 ] || fail "close during start-up: exit code $code"
check_log
check_settings

code=0
QUILL_TEST_CLOSE_AFTER_FRAMES=30 run timeout 60 ./Quillmoor -window || code=$?
[ "$code" -eq 0 ] || fail "close while running: exit code $code"
check_log
check_settings
# A size no window can have: 800 x 600 windowed, saved for the next start.
code=0
QUILL_TEST_CLOSE_AFTER_FRAMES=5 run timeout 60 ./Quillmoor -window -r_DisplayWidth 100000 -r_DisplayHeight 1e30 \
  || code=$?
[ "$code" -eq 0 ] || fail "window of a bad size: exit code $code"
grep -q "using 800 x 600 windowed" Quillmoor.log || fail "fallback not logged"
grep -q 'Name="r_DisplayWidth" Value="800"' settings.xml || fail "fallback width not saved"
grep -q 'Name="r_DisplayHeight" Value="600"' settings.xml || fail "fallback height not saved"

# No display at all: a message and a failing exit code.
code=0
env -u WAYLAND_DISPLAY DISPLAY=:the-display-that-is-not SDL_VIDEODRIVER=x11 \
  QUILL_TEST_CLOSE_AFTER_FRAMES=0 timeout 60 ./Quillmoor -window || code=$?
[ "$code" -eq 1 ] || fail "no display: exit code $code"
grep -q "Failed to create the main window" Quillmoor.log || fail "no window not logged"
echo "game runs and quits cleanly"
