#!/usr/bin/env bash
# The launcher's real dialog on a virtual display of its own, driven with
# xdotool: it is started from another folder in a copy of the game folder
# whose "Quillmoor" and "Quillmoor_Debug" are scripts that record their
# argument words and folder. Last, the real game is started from a copy of
# the whole game folder.
#   LauncherDriven.sh <launcher executable> <xwindow helper> <work folder>
set -uo pipefail
LAUNCHER=$1
XWINDOW=$2
WORK=$3
REAP="$(cd "$(dirname "$0")" && pwd)/Helper/reap_all.py"
SCREEN="-screen 0 1024x768x24 -noreset"
if [ -z "${LAUNCHER_DRIVEN_DISPLAY:-}" ]; then
  # Its own server: windows of tests running alongside take no clicks.
  exec xvfb-run -a -s "$SCREEN" env LAUNCHER_DRIVEN_DISPLAY=1 "$0" "$@"
fi
# The game's display-mode list comes from SDL; give it the server we run on.
unset WAYLAND_DISPLAY

GAME=$WORK/game
RECORD=$WORK/record.txt
rm -rf "$WORK"
mkdir -p "$GAME" "$WORK/elsewhere" "$WORK/bin"
cp "$LAUNCHER" "$GAME/"
mkdir -p "$GAME/art"
cp "$(dirname "$LAUNCHER")"/art/launcher*.png "$GAME/art/"
for program in Quillmoor Quillmoor_Debug xdg-open; do
  cat > "$WORK/bin/$program" <<SCRIPT
#!/bin/sh
{ echo "program \$(basename "\$0")"; echo "folder \$(pwd)"; for a in "\$@"; do echo "arg \$a"; done; } > "$RECORD.tmp"
mv "$RECORD.tmp" "$RECORD"
SCRIPT
  chmod +x "$WORK/bin/$program"
done
cp "$WORK/bin/Quillmoor" "$WORK/bin/Quillmoor_Debug" "$GAME/"
export PATH="$WORK/bin:$PATH"

fail() {
  echo "FAIL: $*"
  local log
  for log in "${CASE_DIR:-$GAME}"/QuillmoorLauncher.log "${CASE_DIR:-$GAME}"/Quillmoor.log; do
    [ -f "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  [ -n "${PID:-}" ] && kill "$PID" 2>/dev/null
  exit 1
}

# Centre of a control of template 129 in window pixels: dialog units
# (x y width height) through the dialog font's base units.
centre() {
  local x=$1 y=$2 w=$3 h=$4
  echo "$(( (x * 6 + 2) / 4 + ((w * 6 + 2) / 4) / 2 )) $(( (y * 13 + 4) / 8 + ((h * 13 + 4) / 8) / 2 ))"
}
# The controls of template 129 (compared with the template by Launcher_Dialog).
GO="115 112 78 19"
QUALITY="89 22 95 16"
SIZE="87 49 98 14"
WEB="24 111 78 19"
DEBUG="24 87 96 15"

start() {
  rm -f "$RECORD"
  (cd "$WORK/elsewhere" && exec "$GAME/QuillmoorLauncher") &
  PID=$!
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^Quillmoor Launcher\$" | head -1)
  [ -n "$WID" ] || fail "no launcher window"
  xdotool windowfocus --sync "$WID"
  sleep 0.3
}
click() {
  # shellcheck disable=SC2046
  xdotool mousemove --window "$WID" $(centre $1) click 1
  sleep 0.3
}
# Opens a list and moves down n entries from the selected one.
choose() {
  local n=$2
  click "$1"
  for _ in $(seq "$n"); do xdotool key Down; sleep 0.1; done
  xdotool key Return
  sleep 0.3
}
finish() {
  local expected=$1
  timeout 20 tail --pid="$PID" -f /dev/null || fail "the launcher did not end"
  wait "$PID"
  local code=$?
  PID=
  [ "$code" = 0 ] || fail "launcher exit code $code"
  for _ in $(seq 50); do [ -f "$RECORD" ] && break; sleep 0.1; done
  if [ "$expected" = none ]; then
    [ -f "$RECORD" ] && fail "a program ran: $(cat "$RECORD")"
    return
  fi
  [ -f "$RECORD" ] || fail "no program ran"
  local got
  got=$(cat "$RECORD")
  [ "$got" = "$expected" ] || fail "expected
$expected
got
$got"
}
record() {
  local program=$1 folder=$2
  shift 2
  echo "program $program"
  echo "folder $folder"
  for a in "$@"; do echo "arg $a"; done
}

echo "case: defaults, Return"
start
# The picture: the template's size through the dialog units.
"$XWINDOW" shot "$WID" "$WORK/launcher.png" || fail "no picture of the window"
size=$(od -An -tu1 -j16 -N8 "$WORK/launcher.png" | awk '{print $3*256+$4 "x" $7*256+$8}')
[ "$size" = "323x236" ] || fail "window of $size pixels"
xdotool key Return
finish "$(record Quillmoor "$GAME")"

echo "case: High Quality, the first size, GO"
read -r W H < <(xdotool getdisplaygeometry)
# Xvfb reports no refresh rate: SDL lists 0 Hz.
R=0
start
choose "$QUALITY" 2
choose "$SIZE" 2
click "$GO"
finish "$(record Quillmoor "$GAME" -highq -full -r_DisplayAdapter 0 -r_DisplayWidth "$W" -r_DisplayHeight "$H" \
  -r_DisplayRefreshRate "$R" -r_DisplayFormat32 1)"

echo "case: Low Quality, Windowed Mode, Debug Mode, GO"
start
choose "$QUALITY" 1
choose "$SIZE" 1
click "$DEBUG"
click "$GO"
finish "$(record Quillmoor_Debug "$GAME" -lowq -window)"

echo "case: by keyboard: Tab to the sizes, Down twice, back to GO, Return"
start
xdotool key Tab Tab Down Down shift+Tab shift+Tab Return
finish "$(record Quillmoor "$GAME" -full -r_DisplayAdapter 0 -r_DisplayWidth "$W" -r_DisplayHeight "$H" \
  -r_DisplayRefreshRate "$R" -r_DisplayFormat32 1)"

echo "case: Web Page, then the window closed"
start
click "$WEB"
for _ in $(seq 50); do [ -f "$RECORD" ] && break; sleep 0.1; done
got=$(cat "$RECORD" 2>/dev/null)
[ "$got" = "$(record xdg-open "$GAME" https://quillmoor.example/)" ] || fail "opener got: $got"
rm -f "$RECORD"
kill -0 "$PID" 2>/dev/null || fail "the launcher ended on Web Page"
"$XWINDOW" close "$WID"
finish none

echo "case: no graphics"
rm -f "$RECORD"
(cd "$WORK/elsewhere" && SDL_VIDEODRIVER=nosuch exec "$GAME/QuillmoorLauncher") &
PID=$!
BOX=$(timeout 20 xdotool search --sync --onlyvisible --name "^Failed to initialise OpenGL\$" | head -1)
[ -n "$BOX" ] || fail "no 'Failed to initialise OpenGL' box"
kill "$PID"
wait "$PID" 2>/dev/null
PID=

echo "case: no display"
out=$(cd "$WORK/elsewhere" && DISPLAY=:9999 "$GAME/QuillmoorLauncher" 2>&1)
code=$?
[ "$code" = 1 ] || fail "exit code $code without a display"
grep -q "Failed to create window (Win32 error x" <<<"$out" || fail "no failure text: $out"
grep -q "Failed to create window (Win32 error x" "$GAME/QuillmoorLauncher.log" || fail "not in the log"

echo "case: the real game, Windowed Mode, GO"
REAL=$WORK/real
CASE_DIR=$REAL
mkdir -p "$REAL"
cp -r "$(dirname "$LAUNCHER")/." "$REAL/"
rm -rf "$REAL/Quillmoor.log" "$REAL/QuillmoorLauncher.log" "$REAL/settings.xml"
(cd "$WORK/elsewhere" && QUILL_TEST_CLOSE_AFTER_FRAMES=30 exec "$REAP" "$REAL/QuillmoorLauncher" > "$WORK/exits.txt") &
REAPER=$!
WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^Quillmoor Launcher\$" | head -1)
[ -n "$WID" ] || fail "no launcher window"
xdotool windowfocus --sync "$WID"
sleep 0.3
choose "$SIZE" 1
click "$GO"
timeout 120 tail --pid="$REAPER" -f /dev/null || fail "the game did not end"
wait "$REAPER"
grep -qx "exit QuillmoorLaunch 0" "$WORK/exits.txt" || fail "launcher: $(cat "$WORK/exits.txt")"
grep -qx "exit Quillmoor 0" "$WORK/exits.txt" || fail "game: $(cat "$WORK/exits.txt")"
grep -q "Windowed" "$REAL/Quillmoor.log" || fail "the game's log has no 'Windowed'"
grep -q "Created D3DDevice" "$REAL/Quillmoor.log" || fail "the game's log has no device"

echo "PASS"
