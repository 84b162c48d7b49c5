#!/usr/bin/env bash
# The options screen and the model viewer in a real window under Xvfb,
# driven through the GUI map by OptionsViewerGame.py (see there):
#   OptionsViewerGame.sh <game executable> <work folder>
set -euo pipefail
exec python3 "$(dirname "$0")/OptionsViewerGame.py" "$1" "$2"
