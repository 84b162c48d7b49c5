#!/usr/bin/env bash
# Installs what is missing, builds, and starts from the game folder: the
# launcher without arguments (it starts the game with the chosen options),
# the game itself with the arguments given.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
./tools/build.sh
cd build/game
if [ $# -eq 0 ]; then
  exec ./QuillmoorLauncher
fi
exec ./Quillmoor "$@"
