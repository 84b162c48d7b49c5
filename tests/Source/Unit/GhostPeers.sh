#!/usr/bin/env bash
# A host with a rolling crate and two joining client processes on loopback:
# each client gets the crate under its own ghost id and shows it two steps
# behind; when the first leaves, the second moves to slot 0 and its ghost
# id still names the crate.
# Usage: GhostPeers.sh GHOSTPEER GAME_FOLDER
set -u
PEER=$(realpath "$1")
GAME=$2
# The netpeer scripts' scratch folder, cleanup, failure report and GUID.
source "$(dirname "$0")/../Network/NetPeerSupport.sh"
# Waits up to 20 s for a line matching the pattern.
wait_match() {
    local file=$1 pattern=$2
    for _ in $(seq 1 400); do
        grep -qE -- "$pattern" "$DIR/$file.log" 2>/dev/null && return 0
        sleep 0.05
    done
    fail "$file never printed '$pattern'"
}
ln -s "$GAME/units" "$DIR/units"
cd "$DIR" || exit 1

"$PEER" host --bind 127.0.0.1 --port 0 --discovery-bind 127.255.255.255 --discovery-port 0 --guid "$GUID" \
    --seconds 60 >"$DIR/host.log" 2>"$DIR/host.err" &
PIDS+=($!)
wait_match host '^ports session [0-9]+ discovery [0-9]+$'
DISCOVERY=$(sed -nE 's/^ports session [0-9]+ discovery ([0-9]+)$/\1/p' "$DIR/host.log")
join() {
    "$PEER" join --bind 127.0.0.1 --broadcast 127.255.255.255 --discovery-port "$DISCOVERY" --guid "$GUID" \
        --seconds 60 >"$DIR/$1.log" 2>"$DIR/$1.err" &
    PIDS+=($!)
    LAST=$!
}
join j1; J1=$LAST
wait_match j1 '^local slot 0$'
wait_match j1 '^ghost [0-9]+$'
join j2; J2=$LAST
wait_match j2 '^local slot 1$'
wait_match j2 '^ghost [0-9]+$'
wait_match host '^crate slot 1 id [1-9][0-9]*$'
# Both clients follow the crate for a while.
sleep 2
ID2=$(sed -nE 's/^ghost ([0-9]+)$/\1/p' "$DIR/j2.log" | head -1)
HOST1=$(sed -nE 's/^crate slot 1 id ([0-9]+)$/\1/p' "$DIR/host.log" | head -1)
kill -TERM "$J1"; wait "$J1" || fail "j1 exit code"
wait_match j2 '^local slot 0$'
wait_match host "^crate slot 0 id $HOST1\$"
sleep 2
kill -TERM "$J2"; wait "$J2" || fail "j2 exit code"

for j in j1 j2; do
    [ "$(grep -c '^ghost ' "$DIR/$j.log")" = 1 ] || fail "$j saw the crate under more than one id"
    read -r BEHIND COMPARED < <(sed -nE 's/^behind2 ([0-9]+) of ([0-9]+)$/\1 \2/p' "$DIR/$j.log")
    [ "${COMPARED:-0}" -ge 30 ] || fail "$j compared only ${COMPARED:-0} steps"
    # Steps are timed by each process's own clock: allow for a few late ones.
    [ $((BEHIND * 3)) -ge $((COMPARED * 2)) ] || fail "$j showed the state two steps behind only $BEHIND of $COMPARED times"
    # Kicked every 1.5 s, the crate moves for about a third of a second each
    # time: without that the comparison above would mean nothing.
    read -r MOVING < <(sed -nE 's/^moving ([0-9]+) of [0-9]+$/\1/p' "$DIR/$j.log")
    [ $((${MOVING:-0} * 8)) -ge "$COMPARED" ] || fail "$j saw the crate move in only ${MOVING:-0} of $COMPARED steps"
done
grep -q '^updates at slot 1: [1-9]' "$DIR/j2.log" || fail "j2 got no updates at slot 1"
grep -q '^updates at slot 0: [1-9][0-9]' "$DIR/j2.log" || fail "j2 got no updates at slot 0 under id $ID2"
for j in j1 j2; do grep -E "^(behind2|updates)" "$DIR/$j.log" | sed "s/^/$j: /"; done
echo "ghost peers passed"
