#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from its game folder.
# Arguments are passed on to the game.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
./tools/build.sh
cd build/game
exec ./Quillmoor "$@"
