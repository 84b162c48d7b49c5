#!/usr/bin/env bash
# The screenshot and view-mode keys in the running game:
#   GameScreenshots.sh <game executable> <work folder>
# The game runs windowed with the frame-rate lines in a copy of the game
# folder; injected keys press F11, then F4 (text-only view), then F11 again.
# Both presses must write a bitmap, screen001.bmp and then screen002.bmp,
# each with the two statistics lines in the right half of the top of the
# screen: the first over the attract mode's scene, the second (text only)
# on the grey frame.
set -euo pipefail
source "$(dirname "$0")/../../GameTestSupport.sh"
prepare_game_folder "$1" "$2"

# Unsigned little-endian number of <bytes> bytes at <offset> of a file.
number() {
  od -An -v -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '
}

# Pixels of a rectangle of a 24-bit bitmap (rows bottom first), one
# "blue green red" line each: pixels <file> <x0> <y0> <x1> <y1>
pixels() {
  local file=$1 x0=$2 y0=$3 x1=$4 y1=$5
  local data width height row y
  data=$(number "$file" 10 4)
  width=$(number "$file" 18 4)
  height=$(number "$file" 22 4)
  row=$(( (width * 3 + 3) / 4 * 4 ))
  for (( y = y0; y < y1; ++y )); do
    od -An -v -tu1 -w3 -j $(( data + (height - 1 - y) * row + x0 * 3 )) -N $(( (x1 - x0) * 3 )) "$file"
  done
}

count_bright() {
  pixels "$@" | awk '$1 > 200 && $2 > 200 && $3 > 200 { n++ } END { print n + 0 }'
}

check_shot() {
  local file=$1 background=$2
  [ -f "$file" ] || fail "no $file"
  [ "$(head -c 2 "$file")" = "BM" ] || fail "$file is no bitmap"
  [ "$(number "$file" 28 2)" = "24" ] || fail "$file is not 24-bit"
  local width height
  width=$(number "$file" 18 4)
  height=$(number "$file" 22 4)
  [ "$width" -gt 0 ] && [ "$height" -gt 0 ] || fail "$file size ${width}x${height}"
  # The frame's clear colour 0xFF282828 near the bottom-left corner, or
  # (the full view) something drawn there.
  local corner
  corner=$(pixels "$file" 20 $(( height - 20 )) 21 $(( height - 19 )) | tr -s ' ')
  if [ "$background" = clear ]; then
    [ "$corner" = " 40 40 40" ] || fail "$file: no 0x282828 background"
  else
    [ "$corner" != " 40 40 40" ] || fail "$file: the scene is not drawn"
  fi
  # "FPS: ..." and "Time: ..." start at the middle of the client area.
  local text left
  text=$(count_bright "$file" $(( width / 2 )) 0 "$width" $(( height / 8 )))
  left=$(count_bright "$file" 0 0 $(( width / 2 - 8 )) $(( height / 8 )))
  [ "$text" -gt 200 ] || fail "$file: statistics lines missing ($text bright pixels)"
  [ "$left" -eq 0 ] || fail "$file: $left bright pixels left of the statistics lines"
}

export QUILL_UNATTENDED=1
# Scan codes: F11 87, F4 62.
code=0
QUILL_TEST_KEYS="30:87,90:62,150:87" QUILL_TEST_CLOSE_AFTER_FRAMES=200 \
  run timeout 60 ./Quillmoor -window -r_DisplayFps 1 || code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
first=$(grep -n "^Screenshot 'screenshots/screen001.bmp' taken" Quillmoor.log | cut -d: -f1 || true)
second=$(grep -n "^Screenshot 'screenshots/screen002.bmp' taken" Quillmoor.log | cut -d: -f1 || true)
[ -n "$first" ] && [ -n "$second" ] && [ "$first" -lt "$second" ] || fail "screenshot log lines"
[ ! -e screenshots/screen003.bmp ] || fail "a third screenshot"
check_shot screenshots/screen001.bmp drawn
check_shot screenshots/screen002.bmp clear
echo "F11 wrote screen001.bmp and screen002.bmp"
