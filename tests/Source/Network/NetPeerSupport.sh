# Shared by the netpeer scripts: a scratch folder, failure reports, waiting
# for a peer's output line, starting the host and the joiners.
# Expects NETPEER to be set.
DIR=$(mktemp -d)
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    rm -rf "$DIR"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    for f in host j1 j2; do [ -f "$DIR/$f.log" ] && { echo "== $f"; cat "$DIR/$f.log"; }; done
    exit 1
}

# Waits up to 15 s for a line in a peer's output.
wait_line() {
    local file=$1 line=$2
    for _ in $(seq 1 300); do
        grep -qxF -- "$line" "$DIR/$file.log" 2>/dev/null && return 0
        sleep 0.05
    done
    fail "$file never printed '$line'"
}

# An application id of this run only: peers of other runs never meet these.
GUID=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')

# start_host [netpeer options]: a playing host on loopback; sets HOST,
# SESSION and DISCOVERY.
start_host() {
    "$NETPEER" host --play --bind 127.0.0.1 --port 0 --discovery-bind 127.255.255.255 --discovery-port 0 \
        --seconds 60 --guid "$GUID" "$@" >"$DIR/host.log" 2>"$DIR/host.err" &
    HOST=$!; PIDS+=($HOST)
    wait_line host "local slot 0"
    local ports
    ports=$(grep '^ports session' "$DIR/host.log")
    [[ $ports =~ ^ports\ session\ ([0-9]+)\ discovery\ ([0-9]+)$ ]] || fail "no ports line"
    SESSION=${BASH_REMATCH[1]}; DISCOVERY=${BASH_REMATCH[2]}
    [ "$SESSION" -gt 0 ] && [ "$DISCOVERY" -gt 0 ] || fail "ports $SESSION $DISCOVERY"
}

# start_join NAME [netpeer options]: a joiner searching on the loopback
# broadcast address; sets JOINED to its pid.
start_join() {
    local name=$1; shift
    "$NETPEER" join --bind 127.0.0.1 --broadcast 127.255.255.255 --discovery-port "$DISCOVERY" \
        --seconds 60 --guid "$GUID" "$@" >"$DIR/$name.log" 2>"$DIR/$name.err" &
    JOINED=$!; PIDS+=($JOINED)
}
