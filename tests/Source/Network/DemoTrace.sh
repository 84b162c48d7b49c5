#!/usr/bin/env bash
# A local session recorded with chat and counters plays back with the client
# trace it printed live, step by step; a demo recorded while hosting (compact
# vectors) plays in a local session (raw) with every vector check passing.
# Usage: DemoTrace.sh NETPEER
set -u
NETPEER=$1
source "$(dirname "$0")/NetPeerSupport.sh"

mkdir -p "$DIR/demos"
cd "$DIR" || fail "no scratch folder"

"$NETPEER" local --record rec --steps 300 --chat "20:hello demo" >"$DIR/live.log" 2>&1 || fail "recording exit $?"
"$NETPEER" play rec --seconds 60 >"$DIR/play.log" 2>&1 || fail "playback exit $?"
grep '^trace ' "$DIR/live.log" >"$DIR/live.trace"
grep '^trace ' "$DIR/play.log" >"$DIR/play.trace"
[ "$(wc -l <"$DIR/live.trace")" -gt 500 ] || fail "short live trace: $(wc -l <"$DIR/live.trace") lines"
grep -qx 'trace [0-9]*: chat from slot 0: hello demo' "$DIR/live.trace" || fail "no chat in the trace"
diff "$DIR/live.trace" "$DIR/play.trace" || fail "playback trace differs"
grep -qx 'demo ended after [0-9]* steps' "$DIR/play.log" || fail "playback never ended"

# Recorded while hosting; played inside a local session.
start_host --record hosted --steps 200
wait "$HOST" || fail "host exit $?"
"$NETPEER" play hosted --in-local --seconds 60 >"$DIR/hosted.log" 2>&1 || { cat "$DIR/hosted.log"; fail "hosted playback exit"; }
grep -q '^trace [0-9]*: counter guaranteed' "$DIR/hosted.log" || { cat "$DIR/hosted.log"; fail "no counters from the hosted demo"; }
grep -qx 'failures 0' "$DIR/hosted.log" || { cat "$DIR/hosted.log"; fail "hosted playback checks"; }
echo "demo trace ok"
