#!/usr/bin/env bash
# A playing host with two computer players and two joiners: each join moves
# the computer players up on the server, the first joiner's leave and the
# network's swap keep every player in its slot on both sides, and the
# server's player references read back to the same slots on the clients.
# Table lines: H<client id> (server) or H (client) per human, C<profile>
# (server) or C (client) per computer player; names lines list the names in
# slot order, and every client's match the server's.
# Usage: HostPlayerTables.sh NETPEER
set -u
NETPEER=$1
source "$(dirname "$0")/NetPeerSupport.sh"

# wait_match FILE REGEX: waits up to 15 s for a line matching REGEX and
# leaves its groups in BASH_REMATCH.
wait_match() {
    local file=$1 regex=$2 line
    for _ in $(seq 1 300); do
        while IFS= read -r line; do
            [[ $line =~ $regex ]] && return 0
        done <"$DIR/$file.log"
        sleep 0.05
    done
    fail "$file never printed a line matching '$regex'"
}

start_host --ai 2 --ai 3
wait_match host '^server table H([0-9]+) C2 C3$'; ID0=${BASH_REMATCH[1]}
wait_line host "client table H C C"
wait_line host "refs 0 1 2"
wait_line host "server names |ai_g|ai_rg"
wait_line host "client names |ai_g|ai_rg"

start_join j1; J1=$JOINED
wait_line j1 "local slot 1"
wait_match host "^server table H$ID0 H([0-9]+) C2 C3\$"; ID1=${BASH_REMATCH[1]}
for peer in host j1; do
    wait_line $peer "client table H H C C"; wait_line $peer "refs 0 1 2 3"
    wait_line $peer "client names ||ai_g|ai_rg"
done

start_join j2; J2=$JOINED
wait_line j2 "local slot 2"
wait_match host "^server table H$ID0 H$ID1 H([0-9]+) C2 C3\$"; ID2=${BASH_REMATCH[1]}
[ "$ID2" != "$ID1" ] || fail "both joiners have id $ID1"
for peer in host j1 j2; do
    wait_line $peer "client table H H H C C"; wait_line $peer "refs 0 1 2 3 4"
    wait_line $peer "client names |||ai_g|ai_rg"
done

# The first joiner leaves: the network moves the second into its slot.
kill -TERM $J1
wait $J1 || fail "first joiner's checks failed"
wait_line host "server table H$ID0 H$ID2 C2 C3"
wait_line j2 "local slot 1"
for peer in host j2; do wait_line $peer "client table H H C C"; wait_line $peer "refs 0 1 2 3"; done

kill -TERM $J2
wait $J2 || fail "second joiner's checks failed"
wait_line host "server table H$ID0 C2 C3"
wait_line host "refs 0 1 2"
kill -TERM $HOST
wait $HOST || fail "host's checks failed"

for peer in host j1 j2; do
    grep -qxF "failures 0" "$DIR/$peer.log" || fail "$peer: checks failed"
    # No player that does not know its slot, and no empty slot below the count.
    ! grep -E '^(server|client) table.* (X|-)( |$)' "$DIR/$peer.log" || fail "$peer: a table out of order"
done
echo "player tables agree"
