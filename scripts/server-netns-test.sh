#!/bin/sh
# The Server on a LAN as classrooms have them: the Server in one network namespace,
# its participants in another, joined by a veth pair on a /24 of their own.
#   scripts/server-netns-test.sh CASE SERVER LAN_TEST [WINE_BUILD]
# CASE is one of
#   no-name-server   the Server's namespace has a name server that cannot be reached
#                    (resolv.conf names one behind a default route to a gateway that
#                    is not there); 30 participants register ("Server 30")
#   discovery-flood  requests from a thousand forged addresses, whose answers are
#                    routed to the participants' side and counted there ("Server 2")
# LAN_TEST is server_lan_test, run in the participants' namespace. With WINE_BUILD
# the SERVER is a Server.exe, run under a wine prefix and wineserver of its own in
# WINE_BUILD, both started inside the Server's namespace (a wine program's sockets
# are its wineserver's; its resolver reads the namespace's resolv.conf).
# Needs root and iproute2; exits with 77 (skipped) where namespaces cannot be made.
set -eu
CASE=$1
SERVER=$2
LAN_TEST=$3
WINE_BUILD=${4:-}
[ -n "$WINE_BUILD" ] && WINE_BUILD=$(cd "$WINE_BUILD" && pwd)
ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/scripts/wait-until.sh"

ID=$$
NET=$((ID % 200 + 20))
SRV=lanchat-lan-srv-$ID
CLI=lanchat-lan-cli-$ID
SERVER_ADDRESS=10.252.$NET.1
CLIENT_ADDRESS=10.252.$NET.2
LOG=$(mktemp)
SERVER_PID=""

case $CASE in
no-name-server) COUNT=30 FILTER=NoNameServer.* ;;
discovery-flood) COUNT=2 FILTER=DiscoveryFlood.* ;;
*)
    echo "unknown case $CASE" >&2
    exit 2
    ;;
esac

cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    if [ -n "$WINE_BUILD" ]; then
        ip netns exec "$SRV" env WINEPREFIX="$WINE_BUILD/wineprefix-lan" /usr/lib/wine/wineserver -k 2>/dev/null || true
    fi
    ip netns del "$SRV" 2>/dev/null || true
    ip netns del "$CLI" 2>/dev/null || true
    rm -rf "/etc/netns/$SRV"
    rm -f "$LOG"
}

if ! command -v ip >/dev/null 2>&1 || ! ip netns add "$SRV" 2>/dev/null; then
    echo "SKIP: network namespaces cannot be made here (root and iproute2 are needed)"
    exit 77
fi
trap cleanup EXIT INT TERM
ip netns add "$CLI"
ip link add "lls$ID" netns "$SRV" type veth peer name "llc$ID" netns "$CLI"
ip -n "$SRV" addr add "$SERVER_ADDRESS/24" dev "lls$ID"
ip -n "$CLI" addr add "$CLIENT_ADDRESS/24" dev "llc$ID"
for ns in "$SRV" "$CLI"; do ip -n "$ns" link set lo up; done
ip -n "$SRV" link set "lls$ID" up
ip -n "$CLI" link set "llc$ID" up
mkdir -p "/etc/netns/$SRV"
if [ "$CASE" = no-name-server ]; then
    # A gateway nobody answers for, and a name server behind it (TEST-NET-1).
    ip -n "$SRV" route add default via "10.252.$NET.254"
    echo "nameserver 192.0.2.53" >"/etc/netns/$SRV/resolv.conf"
else
    # The answers to the forged addresses go to the participants' side, where they
    # are counted; a name server that refuses at once keeps look-ups out of it.
    ip -n "$SRV" route add default via "$CLIENT_ADDRESS"
    echo "nameserver 127.0.0.1" >"/etc/netns/$SRV/resolv.conf"
fi

# The count comes from the command line; an input that has ended does not end a chat.
if [ -z "$WINE_BUILD" ]; then
    ip netns exec "$SRV" "$SERVER" "$COUNT" </dev/null >"$LOG" 2>&1 &
else
    ip netns exec "$SRV" sh -c '
        export WINEPREFIX="$1/wineprefix-lan" WINEDEBUG=-all
        mkdir -p "$WINEPREFIX"
        /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
        "$2/cmake/wine-run.sh" wineboot </dev/null >/dev/null 2>&1
        exec "$2/cmake/wine-run.sh" "$3" "$4"' netns-wine "$WINE_BUILD" "$ROOT" "$SERVER" "$COUNT" </dev/null >"$LOG" 2>&1 &
fi
SERVER_PID=$!
# Under wine the first start makes the prefix, which can take a minute on a loaded machine.
START_TRIES=600
[ -n "$WINE_BUILD" ] && START_TRIES=3600
wait_for_line "$LOG" "Waiting users!" "$SERVER_PID" "$START_TRIES" "the Server did not start"

status=0
ip netns exec "$CLI" env CHAT_LAN_SERVER="$SERVER_ADDRESS" CHAT_LAN_INTERFACE="llc$ID" "$LAN_TEST" \
    "--gtest_filter=$FILTER" || status=$?

# The participants have gone: the chat ends, and the Server with it (its closing
# pause meets the end of its input), look-ups still under way or not.
tries=0
while kill -0 "$SERVER_PID" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
        echo "the Server did not end after its participants had gone:" >&2
        cat "$LOG" >&2
        exit 1
    fi
    sleep 0.05
done
server_status=0
wait "$SERVER_PID" || server_status=$?
SERVER_PID=""
if [ "$server_status" -ne 0 ] || grep -q "Sanitizer" "$LOG"; then
    echo "the Server ended with status $server_status:" >&2
    cat "$LOG" >&2
    status=1
fi

if [ "$CASE" = no-name-server ] && [ "$status" -eq 0 ]; then
    # Without a name server every peer is shown as one without a name, in its order.
    expected=$(seq 1 "$COUNT" | sed "s/.*/New user #& [] IP: $CLIENT_ADDRESS/")
    shown=$(grep -a "New user #" "$LOG" | tr -d '\r')
    if [ "$shown" != "$expected" ]; then
        echo "expected the $COUNT \"New user\" lines without a name, in order; the Server printed:" >&2
        cat "$LOG" >&2
        status=1
    fi
fi
exit "$status"
