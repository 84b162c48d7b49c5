#!/usr/bin/env bash
# Runs the game briefly in a folder of its own and checks how it ends:
#   GameRun.sh <game executable> <work folder>
# First run: the window is closed during start-up (an injected close), with
# "-window -r_DisplayWidth 1024". Second run: closed after 30 frames. Both
# must end with exit code 0, begin the log with the version lines and keep
# the display width in "settings.xml".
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
echo "game runs and quits cleanly"
