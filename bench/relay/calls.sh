#!/bin/sh
# The relay's system calls per delivered text, side by side: the Linux Server's and
# Server.exe's under wine (strace -f -c, every thread; for Server.exe its own wine
# process, where every Winsock call, wait and console write is at least one system
# call, a call into the wineserver a write and a read on its socket; the wineserver's
# own are not counted), each with the same chat
# (chat_driver.py: N participants, TEXTS rounds in which each sends one text and all
# wait for the others'). Uses port 2500: run it in a private network namespace:
#   ./scripts/netns-run.sh bench/relay/calls.sh <Server> <Server.exe>... [-- N TEXTS]
# (defaults N = 10, TEXTS = 100). Each Server.exe given gets a row of its own.
set -eu
cd "$(dirname "$0")/../.."
HERE=bench/relay
LINUX_SERVER=$1
shift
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

# The calls of one whole run: start-up, registration, the chat of $2 rounds, the end.
run() {
    strace -f -c -o "$OUT/calls.txt" "$@" "$N" </dev/null >/dev/null 2>&1 &
    SERVER=$!
    DELIVERED=$(python3 "$HERE/chat_driver.py" "$N" "$ROUNDS")
    wait "$SERVER" || true
    CALLS=$(awk '$NF == "total" { print $(NF-2) }' "$OUT/calls.txt")
}

# What the chat costs: a run with TEXTS rounds less one with none, so that neither
# the start-up (a wine process's is thousands of calls) nor the end counts.
row() {
    name=$1
    shift
    ROUNDS=0 && run "$@" && idle=$CALLS
    ROUNDS=$TEXTS && run "$@"
    echo "| $name | $((CALLS - idle)) | $DELIVERED | $(echo "scale=2; ($CALLS - $idle) / $DELIVERED" | bc) |"
}

echo "| relay, N = $N | system calls of the chat | deliveries | per delivered text |"
echo "|---|---|---|---|"
row "Linux Server" "$LINUX_SERVER"
for exe in $EXES; do
    row "$exe under wine" cmake/wine-run.sh "$exe"
done
