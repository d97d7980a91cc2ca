#!/bin/sh
# Finding the server across a real network: the Server in one network namespace,
# a login dialog in another, the two joined by a veth pair on a /24 of their own,
# where broadcasts travel as on a LAN. The dialog test checks that the address is
# filled and says how long after the dialog opened.
#   scripts/discovery-netns-test.sh [--server-later] SERVER DIALOG_TEST   (the Qt dialog test)
#   scripts/discovery-netns-test.sh [--server-later] SERVER DIALOG_TEST.exe WINE_BUILD
#       (under wine, with a wine prefix and wineserver of its own in WINE_BUILD, started
#       inside the client's namespace: a wine program's sockets are its wineserver's)
# --server-later: the dialog first, as in a class where the students sit down before
# the teacher starts the Server, on a machine whose network is not up yet (the
# client's link comes up once the dialog searches, as a Wi-Fi that connects late);
# the Server starts 2 s later, and the script says how long after its start the
# address was filled.
# Needs root and iproute2; exits with 77 (skipped) where namespaces cannot be made.
set -eu
LATER=""
if [ "${1:-}" = --server-later ]; then
    LATER=1
    shift
fi
SERVER=$1
DIALOG_TEST=$2
WINE_BUILD=${3:-}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/wait-until.sh"

ID=$$
NET=$((ID % 200 + 20))
SRV=lanchat-srv-$ID
CLI=lanchat-cli-$ID
SERVER_ADDRESS=10.251.$NET.1
# A prefix of each kind of run: a prefix has one wineserver, in one namespace.
PREFIX="$WINE_BUILD/wineprefix-netns${LATER:+-later}"
LOG=$(mktemp)
DIALOG_LOG=$(mktemp)
SERVER_PID=""
DIALOG_PID=""

cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    [ -n "$DIALOG_PID" ] && kill "$DIALOG_PID" 2>/dev/null || true
    if [ -n "$WINE_BUILD" ]; then
        # Waited for: a wineserver still going would take the next run's programs into
        # this namespace, which is about to go.
        ip netns exec "$CLI" env WINEPREFIX="$PREFIX" /usr/lib/wine/wineserver -k 2>/dev/null || true
        ip netns exec "$CLI" env WINEPREFIX="$PREFIX" /usr/lib/wine/wineserver -w 2>/dev/null || true
    fi
    ip netns del "$SRV" 2>/dev/null || true
    ip netns del "$CLI" 2>/dev/null || true
    rm -f "$LOG" "$DIALOG_LOG"
}

if ! command -v ip >/dev/null 2>&1 || ! ip netns add "$SRV" 2>/dev/null; then
    echo "SKIP: network namespaces cannot be made here (root and iproute2 are needed)"
    exit 77
fi
trap cleanup EXIT INT TERM
ip netns add "$CLI"
ip link add "lcs$ID" netns "$SRV" type veth peer name "lcc$ID" netns "$CLI"
ip -n "$SRV" addr add "$SERVER_ADDRESS/24" broadcast + dev "lcs$ID"
ip -n "$CLI" addr add "10.251.$NET.2/24" broadcast + dev "lcc$ID"
for ns in "$SRV" "$CLI"; do ip -n "$ns" link set lo up; done
ip -n "$SRV" link set "lcs$ID" up
[ -z "$LATER" ] && ip -n "$CLI" link set "lcc$ID" up


# A chat of 2 from the command line: the Server waits for its participants.
start_server() {
    ip netns exec "$SRV" "$SERVER" 2 </dev/null >"$LOG" 2>&1 &
    SERVER_PID=$!
    wait_for_line "$LOG" "Waiting users!" "$SERVER_PID" 200 "the Server did not start"
}

FILTER=--gtest_filter=LoginDiscoveryAcrossNetworks.*
run_dialog_test() {
    if [ -z "$WINE_BUILD" ]; then
        ip netns exec "$CLI" env CHAT_DISCOVERY_SERVER="$SERVER_ADDRESS" ${LATER:+CHAT_DISCOVERY_SERVER_LATER=1} \
            "$DIALOG_TEST" "$FILTER"
    else
        ip netns exec "$CLI" sh -c '
            export WINEPREFIX="$1" WINEDEBUG=-all CHAT_DISCOVERY_SERVER="$2"
            [ -n "$6" ] && export CHAT_DISCOVERY_SERVER_LATER=1
            mkdir -p "$WINEPREFIX"
            /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
            "$3/cmake/wine-run.sh" wineboot </dev/null >/dev/null 2>&1
            "$3/cmake/wine-run.sh" "$4" "$5"' netns-wine "$PREFIX" "$SERVER_ADDRESS" "$ROOT" "$DIALOG_TEST" \
            "$FILTER" "$LATER"
    fi
}

if [ -z "$LATER" ]; then
    start_server
    run_dialog_test
    exit
fi

# The dialog first; the Server once the dialog has said that it searches.
run_dialog_test >"$DIALOG_LOG" 2>&1 &
DIALOG_PID=$!
wait_for_dialog() {
    wait_for_line "$DIALOG_LOG" "$1" "$DIALOG_PID" 1800 "the dialog test did not say \"$1\""
}
wait_for_dialog "The dialog searches"
ip -n "$CLI" link set "lcc$ID" up
sleep 2   # the scene: nobody answers for a while
started=$(date +%s%N)
start_server
wait_for_dialog "The address is filled"
found=$(date +%s%N)
status=0
wait "$DIALOG_PID" || status=$?
DIALOG_PID=""
cat "$DIALOG_LOG"
echo "The address was filled $(( (found - started) / 1000000 )) ms after the Server started"
exit "$status"
