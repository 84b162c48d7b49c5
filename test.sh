#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Without a display the
# tests run under a virtual X server; sound goes to OpenAL's null device.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
./tools/build.sh
export QUILL_UNATTENDED=1
# A test that needs a display fails when none opens.
export QUILL_REQUIRE_DISPLAY=1
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export LIBGL_ALWAYS_SOFTWARE=1
BUILD_DIR=${QUILL_BUILD_DIR:-build}
JOBS=$(nproc)
CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600)
# -noreset: a server that resets as its last client leaves drops a client
# connecting in that moment (tests start and end windows side by side).
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "${CTEST[@]}" "$@"
else
  exec "${CTEST[@]}" "$@"
fi
