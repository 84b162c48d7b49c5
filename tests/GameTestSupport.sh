# Shared by the scripts that run the game in a folder of their own.
#   source GameTestSupport.sh; prepare_game_folder <game executable> <work folder>
# leaves the shell in a fresh copy of the game folder (no log, no settings,
# an empty "screenshots").

prepare_game_folder() {
  local exe=$1 work=$2
  rm -rf "$work"
  mkdir -p "$work"
  cp -r "$(dirname "$exe")/." "$work/"
  rm -rf "$work/Quillmoor.log" "$work/settings.xml" "$work/screenshots"
  mkdir -p "$work/screenshots"
  cp "$exe" "$work/Quillmoor"
  cd "$work"
}

# Runs a command under a virtual display when there is none.
run() {
  if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$@"
  else
    "$@"
  fi
}

fail() {
  echo "FAIL: $*"
  [ -f Quillmoor.log ] && { echo "--- Quillmoor.log"; cat Quillmoor.log; }
  exit 1
}
