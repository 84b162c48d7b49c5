#!/usr/bin/env bash
# Damaged start-up files, one at a time, each in a fresh copy of the game folder:
#   DamagedStartData.sh <game executable> <work folder>
# Each row: file | damage | outcome | a text the log must hold.
#   fatal: exit code 1 after "Critical error occurred", never a signal (no core)
#   runs:  the game starts, runs a few frames and quits with exit code 0
#   ends:  either of the two (random damage may or may not hit required data)
set -euo pipefail
source "$(dirname "$0")/../../GameTestSupport.sh"
work=$2
prepare_game_folder "$1" "$work/base"
cd "$work"

CASES=$(cat <<'EOF'
item/itemcategories.xml|missing|fatal|Equip type slot has invalid name
item/itemcategories.xml|empty|fatal|Failed to create character unit info type in 'game/characterunitinfotypes.xml'
item/itemcategories.xml|cut|ends|
item/itemcategories.xml|random|fatal|Equip type slot has invalid name
item/itemcategories.xml|flip|ends|
item/itemcategories.xml|notutf8|ends|
item/itemcategories.xml|replace:Parent="Item">:Parent="Junk">|fatal|Invalid item parent category 'Junk'
item/itemcategories.xml|replace:Name="Armour" Parent="Item" XSize="2":Name="Armour" Parent="Item" XSize="100000"|fatal|outside 1..
item/itemcategories.xml|replace:Name="Junk" Parent="Item":Name="Junk" Parent="Item" XSize="1000000"|runs|outside 1..
game/characterunitinfotypes.xml|replace:Slot Name="Armour":Slot Name="Hat"|fatal|Equip type slot has invalid name
game/characterunitinfotypes.xml|replace:Stash XSize="4":Stash XSize="65536"|fatal|Stash size 65536 x 3 is outside
game/characterunitinfotypes.xml|cut|ends|characterunitinfotypes.xml
game/characterunitinfotypes.xml|random|runs|'game/characterunitinfotypes.xml' could not be read; none
game/characterunitinfotypes.xml|flip|ends|
game/characterunitinfotypes.xml|missing|runs|'game/characterunitinfotypes.xml' could not be read; none
game/characterunitinfotypes.xml|empty|runs|'game/characterunitinfotypes.xml' could not be read; none
item/itemtypes.xml|missing|runs|'item/itemtypes.xml' could not be read
item/itemtypes.xml|empty|runs|Item types: none read
item/itemtypes.xml|replace:Category="Gun":Category="Hat"|runs|<ItemType> attribute 'Category' is 'Hat': no such item category
campaign/campaigns.xml|missing|runs|No campaign files in 'campaign'
campaign/campaigns.xml|replace:LevelName="puzzle01":LevelName="../../settings"|runs|<Level> attribute 'LevelName' is '../../settings'
gui/layouts/FooterMenu.xml|missing|fatal|Could not load gui layout file 'gui/layouts/FooterMenu.xml'
gui/layouts/FooterMenu.xml|empty|fatal|Could not load gui layout file 'gui/layouts/FooterMenu.xml'
gui/layouts/FooterMenu.xml|cut|fatal|Gui layout 'gui/layouts/FooterMenu.xml' failed
gui/layouts/FooterMenu.xml|random|fatal|Could not load gui layout file 'gui/layouts/FooterMenu.xml'
gui/layouts/FooterMenu.xml|flip|ends|
gui/layouts/FooterMenu.xml|notutf8|ends|
EOF
)

# damage <file> <kind>: the file changed in place (seeded, so each run is alike).
damage() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
path, kind = sys.argv[1], sys.argv[2]
rng = random.Random(85)
if kind == "missing":
    os.remove(path)
    sys.exit(0)
data = open(path, "rb").read()
if kind == "empty":
    data = b""
elif kind == "cut":
    data = data[: len(data) // 2]
elif kind == "random":
    data = bytes(rng.randrange(256) for _ in range(512))
elif kind == "flip":
    data = bytearray(data)
    for i in range(0, len(data), 37):
        data[i] ^= 1 << rng.randrange(8)
    data = bytes(data)
elif kind == "notutf8":
    data = data.replace(b"e", b"\xff\xfe", 3)
elif kind.startswith("replace:"):
    _, old, new = kind.split(":", 2)
    if old.encode() not in data:
        sys.exit("no '%s' in %s" % (old, path))
    data = data.replace(old.encode(), new.encode(), 1)
else:
    sys.exit("unknown damage " + kind)
os.remove(path)
open(path, "wb").write(data)
PY
}

export QUILL_UNATTENDED=1
failures=0
row=0
while IFS='|' read -r file kind outcome text; do
  row=$((row + 1))
  folder="$work/case$row"
  rm -rf "$folder"
  cp -r "$work/base" "$folder"
  damage "$folder/$file" "$kind"
  code=0
  (cd "$folder" && QUILL_TEST_CLOSE_AFTER_FRAMES=5 run timeout 60 ./Quillmoor -window >/dev/null 2>&1) || code=$?
  log="$folder/Quillmoor.log"
  why=""
  if [ "$code" -gt 1 ]; then
    why="exit code $code"
  elif [ "$outcome" = fatal ] && { [ "$code" -ne 1 ] || ! grep -q "Critical error occurred" "$log"; }; then
    why="not a clean critical error (exit code $code)"
  elif [ "$outcome" = runs ] && [ "$code" -ne 0 ]; then
    why="did not run (exit code $code)"
  elif [ "$code" -eq 1 ] && ! grep -q "Critical error occurred" "$log"; then
    why="exit code 1 without a critical error"
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$log"; then
    why="log lacks '$text'"
  fi
  if [ -n "$why" ]; then
    echo "FAIL: $file, $kind: $why"
    tail -n 8 "$log" 2>/dev/null || true
    failures=$((failures + 1))
  else
    echo "ok: $file, $kind: $outcome (exit code $code)"
    rm -rf "$folder"
  fi
done <<<"$CASES"
[ "$failures" -eq 0 ] || { echo "$failures damaged files handled wrongly"; exit 1; }
echo "every damaged start-up file handled"
