#!/usr/bin/env bash
# The game is heard: runs it in folders of its own under the test display.
#   GameHeard.sh <game executable> <work folder>
# On OpenAL's wave writer the attract mode's music fades in: from 2.5 to
# 4.5 s after the first sound every channel has an RMS of at least 0.02, the
# first half second at most 0.6 of that, and with -g_MusicEnabled 0 the same
# span at most 0.7 of it. The sound sets load without a word. With no OpenAL
# backend the game runs, says only that the device failed, and quits cleanly
# when its window is closed.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../GameTestSupport.sh"
exe=$(realpath "$1")
work=$(realpath -m "$2")
export QUILL_UNATTENDED=1

# Runs the game until ready (a command) succeeds or 60 s pass, then closes
# it as the window manager would (SDL turns the signal into a quit); the
# exit code lands in $code.
play_until() {
  local ready=$1
  shift
  ./Quillmoor -window "$@" &
  local pid=$! waited=0
  while [ $waited -lt 120 ] && kill -0 $pid 2>/dev/null && ! eval "$ready"; do
    sleep 0.5
    waited=$((waited + 1))
  done
  kill -TERM $pid 2>/dev/null || true
  # 30 s to quit, else it is killed (and fails).
  waited=0
  while [ $waited -lt 60 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.5
    waited=$((waited + 1))
  done
  kill -KILL $pid 2>/dev/null || true
  code=0
  wait $pid || code=$?
}

# Log lines of a bad sound set or entry. The front end's click is written by
# the GUI's sound generator; until that runs, its missing file is expected.
sound_set_faults() {
  local pending='^Sound '"'"'guiclick'"'"': Wave failed'
  [ -f sound/guiclick.wav ] && pending='^$'
  grep -E "^(Sound '|Invalid sound entry|Failed to read 'sounds_)" Quillmoor.log | grep -Ev "$pending" || true
}

# heard_run <folder> <silent length> <game arguments>...
heard_run() {
  local folder=$1 length=$2
  shift 2
  prepare_game_folder "$exe" "$folder"
  cat > alsoft.conf <<CONF
[general]
drivers = wave
[wave]
file = $PWD/heard.wav
CONF
  ALSOFT_CONF=$PWD/alsoft.conf ALSOFT_DRIVERS=wave \
    play_until "python3 '$here/wave_levels.py' heard.wav ready 4.6 $length" "$@"
  [ "$code" -eq 0 ] || fail "exit code $code"
  grep -q "Created DirectSound" Quillmoor.log || fail "no sound device"
  local faults
  faults=$(sound_set_faults)
  [ -z "$faults" ] || fail "sound set faults: $faults"
  levels=$(python3 "$here/wave_levels.py" heard.wav levels 2.5 4.5) || fail "wave: $levels"
  echo "$folder: first sound at, RMS left right 2.5-4.5 s, left right 0-0.5 s: $levels"
}

heard_run "$work/music" ""
read -r firstAt left right openLeft openRight <<< "$levels"
python3 - "$left" "$right" "$openLeft" "$openRight" <<'PY' || fail "music levels"
import sys
left, right, open_left, open_right = map(float, sys.argv[1:])
ok = left >= 0.02 and right >= 0.02 and open_left <= 0.6 * left and open_right <= 0.6 * right
sys.exit(0 if ok else 1)
PY

# As long as the music's run, silence included.
heard_run "$work/nomusic" "$(python3 -c "print($firstAt + 4.6)")" -g_MusicEnabled 0
read -r _ quietLeft quietRight _ _ <<< "$levels"
python3 - "$left" "$right" "$quietLeft" "$quietRight" <<'PY' || fail "without music"
import sys
left, right, quiet_left, quiet_right = map(float, sys.argv[1:])
sys.exit(0 if quiet_left <= 0.7 * left and quiet_right <= 0.7 * right else 1)
PY

# No backend at all.
prepare_game_folder "$exe" "$work/silent"
start=$(date +%s)
ALSOFT_DRIVERS=nosuch play_until "[ \$(( \$(date +%s) - $start )) -ge 5 ]"
[ "$code" -eq 0 ] || fail "without a device: exit code $code"
[ "$(grep -c "DirectSound" Quillmoor.log)" -eq 1 ] || fail "device lines: $(grep DirectSound Quillmoor.log)"
grep -q "^Failed to create DirectSound" Quillmoor.log || fail "the failed device not logged"
! grep -q "^Sound '" Quillmoor.log || fail "sound lines without a device: $(grep "^Sound '" Quillmoor.log)"
echo "the game is heard"
