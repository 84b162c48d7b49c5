#!/usr/bin/env bash
# tools/netcheck.sh [--short]
# The network's proof under load and hostile input, in build folders of its
# own (QJOBS build jobs, default 4):
#   1. ThreadSanitizer build (build-netcheck-tsan): the network test suites
#      and the short soak;
#   2. AddressSanitizer/UndefinedBehaviorSanitizer build (build-netcheck-asan):
#      the same;
#   3. the clang fuzz build (tools/fuzz.sh, build-fuzz): every fuzz target for
#      60 s (20 s with --short), the messages the soak's peers received
#      (netpeer --dump-messages) and the demo it recorded added to the
#      dispatch and playback corpora;
#   4. the normal build (build): the long soak (the short one with --short)
#      and the network benchmarks as JSON.
# Writes build/netcheck/figures.json and build/netcheck/summary.txt: the
# benchmark numbers, each one's ratio to its baseline (bare ENet, memcpy),
# the soak figures (among them messages and bytes per client per second),
# and the time of each stage. Sanitizer reports, fuzz crashes and failed
# checks fail the script; figures never do. Every network test talks to
# 127.0.0.0/8 only.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

short=0
case "${1:-}" in
  --short) short=1 ;;
  "") ;;
  -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: tools/netcheck.sh [--short]" >&2; exit 2 ;;
esac
jobs=${QJOBS:-4}
out=$ROOT/build/netcheck
mkdir -p "$out"
: > "$out/stages.txt"
failed=0

# The network suites: the tests of these folders, and the tools the soak runs.
suites=(tests/Source/Network tests/Platform/Net tests/Source/World)
tools=(tools/netpeer tools/netrelay tools/nethostile)
# The game folder the world tests load their levels, units and sounds from.
data_targets=(game_data game_baked_levels)

stage_start() { stage_name=$1; stage_begin=$(date +%s); echo "== $1"; }
stage_end() {
  local result=$1
  echo "$stage_name $(( $(date +%s) - stage_begin )) s $result" | tee -a "$out/stages.txt"
  [ "$result" = ok ] || failed=1
}

configure() {
  local dir=$1; shift
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

build_network() {
  local dir=$1
  local targets=()
  for folder in "${suites[@]}" "${tools[@]}"; do targets+=("$folder/all"); done
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}" "${data_targets[@]}" >"$out/$(basename "$dir")-build.log" 2>&1
}

# Runs the network suites and the short soak of a sanitizer build; any
# sanitizer report in a log fails it.
sanitized_run() {
  local dir=$1 name=$2
  local log=$out/$name-tests.log
  local result=ok
  : > "$log"
  for folder in "${suites[@]}"; do
    ctest --test-dir "$dir/$folder" --output-on-failure -j 2 --timeout 600 >>"$log" 2>&1 || result=failed
  done
  python3 tools/netsoak.py --short --netpeer "$dir/tools/netpeer/netpeer" --netrelay "$dir/tools/netrelay/netrelay" \
    --nethostile "$dir/tools/nethostile/nethostile" --out "$out/$name-soak" >"$out/$name-soak.log" 2>&1 || result=failed
  if grep -rqE 'WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:' \
      "$log" "$out/$name-soak" 2>/dev/null; then
    result="failed (sanitizer report)"
  fi
  echo "$result"
}

# The test environment of test.sh: no dialogs, sound to OpenAL's null device.
export QUILL_UNATTENDED=1
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export LIBGL_ALWAYS_SOFTWARE=1
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0:second_deadlock_stack=1:suppressions=$ROOT/tools/tsan.supp}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tools/lsan.supp}

stage_start tsan
tsan=$ROOT/build-netcheck-tsan
if configure "$tsan" -DQUILL_SANITIZE_THREAD=ON && build_network "$tsan"; then
  stage_end "$(sanitized_run "$tsan" tsan)"
else
  stage_end "failed (build, see $out/build-netcheck-tsan-build.log)"
fi

stage_start asan
asan=$ROOT/build-netcheck-asan
if configure "$asan" -DQUILL_SANITIZE_ADDRESS=ON && build_network "$asan"; then
  stage_end "$(sanitized_run "$asan" asan)"
else
  stage_end "failed (build, see $out/build-netcheck-asan-build.log)"
fi

stage_start normal
normal=$ROOT/build
configure "$normal"
benches=(bench/Network bench/Platform/Net)
targets=()
for folder in "${tools[@]}" "${benches[@]}"; do targets+=("$folder/all"); done
result=ok
if cmake --build "$normal" -j "$jobs" --target "${targets[@]}" >"$out/build-normal.log" 2>&1; then
  soak=(--summary "$out/soak.json" --out "$out/soak" --corpus "${QUILL_FUZZ_BUILD_DIR:-build-fuzz}/fuzz/corpus")
  if [ "$short" -eq 1 ]; then soak+=(--short); else soak+=(--clients 32 --seconds 60); fi
  python3 tools/netsoak.py "${soak[@]}" >"$out/soak.log" 2>&1 || result="failed (soak, see $out/soak.log)"
  for bench in "$normal"/bench/Network/bench_* "$normal"/bench/Platform/Net/bench_*; do
    [ -x "$bench" ] || continue
    "$bench" --benchmark_format=json --benchmark_min_time=0.2 >"$out/$(basename "$bench").json" 2>/dev/null ||
      result="failed (benchmark $(basename "$bench"))"
  done
else
  result="failed (build, see $out/build-normal.log)"
fi
stage_end "$result"

stage_start fuzz
seconds=60
[ "$short" -eq 1 ] && seconds=20
# The soak's recorded demo seeds the playback target.
fuzzdir=${QUILL_FUZZ_BUILD_DIR:-build-fuzz}
mkdir -p "$fuzzdir/fuzz/corpus/DemoPlayback"
find "$out" -name '*.dmo' -exec cp {} "$fuzzdir/fuzz/corpus/DemoPlayback/" \; 2>/dev/null || true
if QJOBS=$jobs tools/fuzz.sh --seconds "$seconds" --seed 1 >"$out/fuzz.log" 2>&1; then
  stage_end ok
else
  stage_end "failed (see $out/fuzz.log)"
fi

python3 - "$out" <<'EOF'
import glob, json, os, sys
out = sys.argv[1]
figures = {"stages": {}, "benchmarks": {}, "soak": {}}
for line in open(os.path.join(out, "stages.txt")):
    name, seconds, _, result = line.rstrip("\n").split(" ", 3)
    figures["stages"][name] = {"seconds": int(seconds), "result": result}
for path in sorted(glob.glob(os.path.join(out, "bench_*.json"))):
    try:
        data = json.load(open(path))
    except ValueError:
        continue
    program = os.path.basename(path)[:-5]
    for bench in data.get("benchmarks", []):
        entry = {"real_time": bench.get("real_time"), "time_unit": bench.get("time_unit")}
        for key in ("bytes_per_second", "items_per_second"):
            if key in bench:
                entry[key] = bench[key]
        figures["benchmarks"][program + "/" + bench["name"]] = entry
# Each benchmark against its baseline in the same program: Layer_X against
# Bare_X (bare ENet), every other one against the program's memcpy of the
# same bytes. The ratio is the benchmark's time over the baseline's.
SCALE = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
def nanoseconds(entry):
    return (entry["real_time"] or 0) * SCALE.get(entry["time_unit"], 1.0)
figures["ratios"] = {}
for key, entry in sorted(figures["benchmarks"].items()):
    program, name = key.split("/", 1)
    if name.startswith("Layer_"):
        baseline = program + "/Bare_" + name[len("Layer_"):]
    elif name.startswith("Bare_") or "Memcpy" in name:
        continue
    else:
        memcpys = [k for k in figures["benchmarks"] if k.startswith(program + "/") and "Memcpy" in k]
        if len(memcpys) != 1:
            continue
        baseline = memcpys[0]
    base = figures["benchmarks"].get(baseline)
    if base and nanoseconds(base) > 0:
        figures["ratios"][key] = {"baseline": baseline, "ratio": round(nanoseconds(entry) / nanoseconds(base), 2)}
soak = os.path.join(out, "soak.json")
if os.path.exists(soak):
    figures["soak"] = json.load(open(soak))
with open(os.path.join(out, "figures.json"), "w") as f:
    json.dump(figures, f, indent=2, sort_keys=True)
with open(os.path.join(out, "summary.txt"), "w") as f:
    for name, stage in figures["stages"].items():
        f.write("stage %-7s %5d s  %s\n" % (name, stage["seconds"], stage["result"]))
    for key, value in sorted(figures["soak"].items()):
        f.write("soak %s: %s\n" % (key, json.dumps(value)))
    for key, value in sorted(figures["benchmarks"].items()):
        ratio = figures["ratios"].get(key)
        against = " (%.2fx %s)" % (ratio["ratio"], ratio["baseline"]) if ratio else ""
        f.write("bench %s: %.1f %s%s\n" % (key, value["real_time"] or 0, value["time_unit"], against))
print(open(os.path.join(out, "summary.txt")).read())
EOF
exit $failed
