#!/usr/bin/env bash
# Runs the whole suite of each build twice in a row, overloaded (twice as
# many tests at once as there are cores), and lists the cases that failed in
# either run: the tests that only hold on a quiet machine.
#   tools/suite_under_load.sh [BUILD_DIR...]   (default: build build-asan)
# QUILL_LOAD_JOBS sets how many tests run at once; QUILL_LOAD_RUNS how many
# runs each build gets. Exit 1 when any case failed.
set -uo pipefail
cd "$(dirname "$0")/.."

JOBS=${QUILL_LOAD_JOBS:-$(($(nproc) * 2))}
RUNS=${QUILL_LOAD_RUNS:-2}
BUILDS=("$@")
[ ${#BUILDS[@]} -gt 0 ] || BUILDS=(build build-asan)
REPORT=build/suite-under-load.txt
mkdir -p build
: >"$REPORT"

status=0
for dir in "${BUILDS[@]}"; do
  if [ ! -f "$dir/CTestTestfile.cmake" ]; then
    echo "$dir: not built, skipped" | tee -a "$REPORT"
    continue
  fi
  for run in $(seq 1 "$RUNS"); do
    start=$(date +%s)
    # test.sh sets the test environment; the later -j is the one ctest takes.
    QUILL_BUILD_DIR=$dir \
      ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
      UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
      LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp} \
      ./test.sh -j "$JOBS" >"$dir/suite-under-load-$run.log" 2>&1
    code=$?
    failed="$dir/Testing/Temporary/LastTestsFailed.log"
    count=0
    if [ $code -ne 0 ] && [ -f "$failed" ]; then
      count=$(wc -l <"$failed")
      sed "s|^[0-9]*:|$dir run $run: |" "$failed" >>"$REPORT"
    elif [ $code -ne 0 ]; then
      echo "$dir run $run: the run itself failed (exit $code), see $dir/suite-under-load-$run.log" >>"$REPORT"
      count=1
    fi
    echo "$dir run $run: -j $JOBS, $count failed, $(($(date +%s) - start)) s" | tee -a "$REPORT"
    [ "$count" -eq 0 ] || status=1
  done
done
echo "report: $REPORT"
cat "$REPORT"
exit $status
