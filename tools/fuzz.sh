#!/usr/bin/env bash
# tools/fuzz.sh [--seconds N] [--seed S] [TARGET...]
# Builds the fuzz targets (tests/Fuzz) in a build folder of their own
# (QUILL_FUZZ_BUILD_DIR, default build-fuzz; clang, libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each target, or
# the ones named, for N seconds (default 60), at most QJOBS (default 4) at
# a time. Prints one line per target with its runs and result; exit 1 on
# any crash, leak, timeout or out-of-memory. Each target's corpus grows in
# <build>/fuzz/corpus/<target> (seeded from <build>/fuzz/seeds/<target>);
# inputs that fail are kept in <build>/fuzz/artifacts, logs in
# <build>/fuzz/logs. --seed S fixes libFuzzer's random seed, so that from
# an empty corpus a shorter run tries a prefix of the inputs a longer one
# tries (CI uses it).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

seconds=60
seed=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --seconds=*) seconds=${1#--seconds=}; shift ;;
    --seed) seed=${2:?--seed needs a number}; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: --seconds takes whole seconds" >&2; exit 2 ;; esac
case "$seed" in ''|*[!0-9]*) echo "fuzz.sh: --seed takes a whole number" >&2; exit 2 ;; esac

dir=${QUILL_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${QJOBS:-4}
if [ ! -f "$dir/build.ninja" ]; then
  CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S . -B "$dir" -G Ninja -DQUILL_FUZZ=ON >/dev/null
fi
cmake --build "$dir" -j "$jobs" --target fuzz_all >/dev/null
fuzz=$(cd "$dir" && pwd)/fuzz
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < "$fuzz/targets.txt"
fi
mkdir -p "$fuzz/logs" "$fuzz/artifacts"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tools/lsan.supp}

run_target() {
  local name=$1 exe=$fuzz/fuzz_$1 log=$fuzz/logs/$1.log
  if [ ! -x "$exe" ]; then
    echo "$name: no such fuzz target" > "$fuzz/logs/$name.result"
    return
  fi
  mkdir -p "$fuzz/corpus/$name"
  local code=0
  # A small quarantine: targets that decode large images would otherwise
  # hold freed buffers past the memory limit. The GUI library's layout
  # loading churns through so many small blocks that each megabyte held
  # there costs it about thirteen of resident memory.
  local quarantine=32
  case "$name" in
    GuiLayout) quarantine=4 ;;
  esac
  ASAN_OPTIONS="quarantine_size_mb=$quarantine${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  "$exe" -max_total_time="$seconds" -seed="$seed" -rss_limit_mb=512 -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$fuzz/artifacts/$name-" "$fuzz/corpus/$name" "$fuzz/seeds/$name" \
    > "$log" 2>&1 || code=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  local result=ok
  if [ "$code" -ne 0 ]; then
    result="FAILED ($(grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+|deadly signal|timeout|out-of-memory|fuzz check failed: .*|runtime error: .*' "$log" || echo "exit code $code")), log $log"
  fi
  echo "$name: ${runs:-0} runs, $result" > "$fuzz/logs/$name.result"
}

running=0
for name in "${targets[@]}"; do
  rm -f "$fuzz/logs/$name.result"
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=0
for name in "${targets[@]}"; do
  line=$(cat "$fuzz/logs/$name.result" 2>/dev/null || echo "$name: did not run")
  echo "$line"
  case "$line" in *": "*" runs, ok") ;; *) failed=1 ;; esac
done
exit $failed
