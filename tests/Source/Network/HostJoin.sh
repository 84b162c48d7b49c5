#!/usr/bin/env bash
# A host that plays and two joiners found by a search on the loopback
# broadcast address; the first joiner quits and the second moves to slot 1.
# Usage: HostJoin.sh NETPEER
set -u
NETPEER=$1
source "$(dirname "$0")/NetPeerSupport.sh"

start_host
start_join j1; J1=$JOINED
wait_line j1 "local slot 1"
start_join j2; J2=$JOINED
wait_line j2 "local slot 2"
for peer in host j1; do wait_line $peer "joined client slot 2"; done
wait_line host "joined server slot 2"

kill -TERM $J1
wait $J1 || fail "first joiner's checks failed"
wait_line host "left server slot 2"
wait_line j2 "left client slot 2"
wait_line j2 "local slot 1"
wait_line host "left client slot 2"
# Let counters flow a little in the new layout.
sleep 0.5
kill -TERM $J2
wait $J2 || fail "second joiner's checks failed"
kill -TERM $HOST
wait $HOST || fail "host's checks failed"

# The player events each peer printed first, in order.
check_events() {
    local file=$1; shift
    local got want
    got=$(grep -E '^(joined|swapped|left|local slot)' "$DIR/$file.log" | head -n $#)
    want=$(printf '%s\n' "$@")
    [ "$got" == "$want" ] || fail "$file printed
$got
instead of
$want"
}
check_events host "joined server slot 0" "joined client slot 0" "local slot 0" "joined server slot 1" \
    "joined client slot 1" "joined server slot 2" "joined client slot 2" "swapped server slot 1 with 2" \
    "left server slot 2" "swapped client slot 1 with 2" "left client slot 2"
check_events j1 "joined client slot 0" "local slot 1" "joined client slot 1" "joined client slot 2"
check_events j2 "joined client slot 0" "local slot 2" "joined client slot 1" "joined client slot 2" \
    "swapped client slot 1 with 2" "left client slot 2" "local slot 1"

for peer in host j1 j2; do
    # Every peer's own client travelled through the transport: compact vectors.
    grep -qxF "encoding compact" "$DIR/$peer.log" || fail "$peer: no compact encoding"
    grep -qxF "failures 0" "$DIR/$peer.log" || fail "$peer: checks failed"
    # Counters arrived from the server on both channels.
    grep -qE '^counters from server: guaranteed [1-9][0-9]* unguaranteed [1-9][0-9]*$' "$DIR/$peer.log" ||
        fail "$peer: no counters from the server"
done
for peer in j1 j2; do
    # The search ran (1), ended (2) and the join completed (4), in that order.
    states=$(grep -E '^client state [124]$' "$DIR/$peer.log" | tr -d '\n')
    [[ $states =~ ^client\ state\ 1(client\ state\ [12])*client\ state\ 2client\ state\ 4$ ]] ||
        fail "$peer: client states $states"
done
# The host heard counters from its own player and both joiners.
[ "$(grep -cE '^counters from player [0-9]+: guaranteed [1-9][0-9]* unguaranteed [0-9]+$' "$DIR/host.log")" -eq 3 ] ||
    fail "host: counters from three players"
echo "host and joins passed"
