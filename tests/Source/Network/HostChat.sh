#!/usr/bin/env bash
# Chat between a playing host and two joiners: every line reaches all three
# with its sender's slot, a long line arrives cut to 99 bytes.
# Usage: HostChat.sh NETPEER
set -u
NETPEER=$1
source "$(dirname "$0")/NetPeerSupport.sh"

LONG=$(printf 'x%.0s' $(seq 1 150))
CUT=${LONG:0:99}
start_host --chat "180:line from the host"
start_join j1 --chat "90:hello from one" --chat "91:$LONG"; J1=$JOINED
wait_line j1 "local slot 1"
start_join j2; J2=$JOINED
wait_line j2 "local slot 2"

for peer in host j1 j2; do
    wait_line $peer "chat from slot 1: hello from one"
    wait_line $peer "chat from slot 1: $CUT"
    wait_line $peer "chat from slot 0: line from the host"
done
for pid in $J1 $J2 $HOST; do
    kill -TERM $pid
    wait $pid || fail "a peer's checks failed"
done
for peer in host j1 j2; do
    [ "$(grep -c '^chat from' "$DIR/$peer.log")" -eq 3 ] || fail "$peer: not exactly three chat lines"
done
echo "chat passed"
