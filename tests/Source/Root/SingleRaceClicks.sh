#!/usr/bin/env bash
# A single race chosen and started as a player does (see SingleRaceClicks.py):
#   SingleRaceClicks.sh <game executable> <work folder>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec python3 "$here/SingleRaceClicks.py" "$1" "$2" "$here/../../../tools/locale/english.tsv"
