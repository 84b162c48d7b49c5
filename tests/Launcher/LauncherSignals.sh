#!/usr/bin/env bash
# The launcher on a virtual display of its own: it logs its start, and
# SIGTERM or SIGINT ends it, as a close does (limits of 10 s: a sanitizer
# build on a loaded machine takes over a second to start and to exit). Started from a script, the launcher has SIGINT ignored by the
# shell; it ends on it all the same.
#   LauncherSignals.sh <launcher executable> <work folder>
set -uo pipefail
LAUNCHER=$1
WORK=$2
if [ -z "${LAUNCHER_SIGNALS_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env LAUNCHER_SIGNALS_DISPLAY=1 "$0" "$@"
fi
unset WAYLAND_DISPLAY

GAME=$WORK/game
rm -rf "$WORK"
mkdir -p "$GAME/art"
cp "$LAUNCHER" "$GAME/"
cp "$(dirname "$LAUNCHER")"/art/launcher*.png "$GAME/art/"
LOG=$GAME/QuillmoorLauncher.log

PID=
fail() {
  echo "FAIL: $*"
  [ -f "$LOG" ] && { echo "--- $LOG"; cat "$LOG"; }
  [ -n "$PID" ] && kill -9 "$PID" 2>/dev/null
  exit 1
}

# Tenths of a second until the command succeeds, at most the limit.
within() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

for signal in TERM INT; do
  echo "case: SIG$signal"
  rm -f "$LOG"
  "$GAME/QuillmoorLauncher" &
  PID=$!
  within 100 grep -q "^QuillmoorLauncher started" "$LOG" 2>/dev/null || fail "no start line within 10 s"
  WID=$(timeout 20 xdotool search --sync --onlyvisible --name "^Quillmoor Launcher\$" | head -1)
  [ -n "$WID" ] || fail "no launcher window"
  kill -s "$signal" "$PID"
  within 100 eval '! kill -0 "$PID" 2>/dev/null' || fail "still running 10 s after SIG$signal"
  wait "$PID"
  code=$?
  PID=
  expected=$(( 128 + $(kill -l "$signal") ))
  [ "$code" = "$expected" ] || fail "exit code $code after SIG$signal, expected $expected"
  grep -q "Ending on signal $(kill -l "$signal")" "$LOG" || fail "no line about the signal"
done
echo "PASS"
