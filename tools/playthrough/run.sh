#!/usr/bin/env bash
# Plays the scenarios in real windows (each under Xvfb displays of its own)
# and prints the page of their pictures:
#   tools/playthrough/run.sh [SCENARIO...]     (default: every scenario)
# Scenarios are tools/playthrough/scenarios/<SCENARIO>.py; the results go to
# <build folder>/playthrough/ (build/ unless QUILL_BUILD_DIR says otherwise).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../.."
BUILD_DIR=$(realpath "${QUILL_BUILD_DIR:-build}")
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for script in "$here"/scenarios/*.py; do names+=("$(basename "$script" .py)"); done
fi
export QUILL_UNATTENDED=1 ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} LIBGL_ALWAYS_SOFTWARE=1
failed=0
for name in "${names[@]}"; do
  script="$here/scenarios/$name.py"
  if [ ! -f "$script" ]; then
    echo "no scenario $name (tools/playthrough/scenarios/$name.py)"
    failed=1
    continue
  fi
  python3 "$script" --build-dir "$BUILD_DIR" || failed=1
done
echo "$BUILD_DIR/playthrough/index.html"
exit $failed
