#!/bin/sh
# Server.exe's Winsock calls per delivered text under wine, from wine's winsock trace
# (a line for each call of a function, and one for its status, which is not counted),
# for the same chat as calls.sh: a run of TEXTS rounds less a run of none. sock_ioctl
# is wine's own step under several functions (select, ioctlsocket, send): it is shown
# apart and not added in. Run it in a private network namespace:
#   ./scripts/netns-run.sh bench/relay/winsock_calls.sh <Server.exe>... [-- N TEXTS]
set -eu
cd "$(dirname "$0")/../.."
EXES=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    EXES="$EXES $(realpath "$1")"
    shift
done
[ "${1:-}" = "--" ] && shift
N=${1:-10}
TEXTS=${2:-100}
OUT=build/bench-calls
mkdir -p "$OUT"
BUILD=$OUT
. scripts/wine-session.sh
FUNCTIONS="WS2_recv_base WS2_sendto select WSAEventSelect"

traced() {
    WINEDEBUG=trace+winsock cmake/wine-run.sh "$1" "$N" </dev/null >/dev/null 2>"$OUT/trace-$2.txt" &
    server=$!
    python3 bench/relay/chat_driver.py "$N" "$2"
    wait "$server" || true
}
count() { grep ":trace:winsock:$1 " "$OUT/trace-$2.txt" | grep -vc " status " || true; }

echo "| Server.exe, N = $N | $(echo "$FUNCTIONS" | sed 's/ / | /g') | all | deliveries | per delivered text | sock_ioctl |"
echo "|---|---|---|---|---|---|---|---|---|"
for exe in $EXES; do
    traced "$exe" 0 >/dev/null
    delivered=$(traced "$exe" "$TEXTS")
    row="| $exe |"
    all=0
    for function in $FUNCTIONS; do
        calls=$(($(count "$function" "$TEXTS") - $(count "$function" 0)))
        all=$((all + calls))
        row="$row $calls |"
    done
    ioctls=$(($(count sock_ioctl "$TEXTS") - $(count sock_ioctl 0)))
    echo "$row $all | $delivered | $(echo "scale=2; $all / $delivered" | bc) | $ioctls |"
done
