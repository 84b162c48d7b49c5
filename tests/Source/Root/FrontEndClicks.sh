#!/usr/bin/env bash
# The front end clicked through as a player does (see FrontEndClicks.py):
#   FrontEndClicks.sh <game executable> <work folder> <netpeer>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec python3 "$here/FrontEndClicks.py" "$1" "$2" "$3" "$here/../../../tools/locale/english.tsv"
