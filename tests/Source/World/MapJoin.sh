#!/usr/bin/env bash
# A host serving the fixture world map and a joiner in another process, over
# the transport on loopback: both the hosting player's client and the joiner
# receive the map through the load-map packet and find it equal to the
# fixture (indices, boxes within the quantisation step, links, the reduced
# room graph with compact vectors). The host then clears its map: both
# clients drop theirs.
# Usage: MapJoin.sh NETPEER
set -u
NETPEER=$1
source "$(dirname "$0")/../Network/NetPeerSupport.sh"

start_host --map
start_join j1 --map; J1=$!
wait_line j1 "local slot 1"
wait_line j1 "map received"
wait_line host "map received"
kill -USR1 $HOST
wait_line host "map cleared"
wait_line j1 "map dropped"
wait_line host "map dropped"
kill -TERM $J1
wait $J1 || fail "joiner's checks failed"
kill -TERM $HOST
wait $HOST || fail "host's checks failed"
for peer in host j1; do
    grep -q '^check failed' "$DIR/$peer.log" && fail "$peer: a check failed"
    [ "$(grep -cxF 'map received' "$DIR/$peer.log")" -eq 1 ] || fail "$peer: the map arrived more than once"
done
echo "map over loopback passed"
