#!/usr/bin/env bash
# Character creation and the campaign lobby in a real window (see
# CharacterCampaignGame.py):
#   CharacterCampaignGame.sh <game executable> <work folder>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec python3 "$here/CharacterCampaignGame.py" "$1" "$2" "$here/../../../tools/locale/english.tsv"
