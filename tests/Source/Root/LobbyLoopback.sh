#!/usr/bin/env bash
# A LAN game on loopback, hosted and joined as players do (see LobbyLoopback.py):
#   LobbyLoopback.sh <game executable> <work folder>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec python3 "$here/LobbyLoopback.py" "$1" "$2" "$here/../../../tools/locale/english.tsv"
