#!/bin/sh
# Where the Server's processor time goes under the relay benchmark's load: one round
# of relay_bench at N participants (default 50), with perf recording the Server whose
# console is a pipe (every thread, call graphs) from its start to its end; the report
# of its symbols goes to standard output, the bench's tables to build/bench-profile/.
# Uses ports 2500 and 2601; run it in a private network namespace:
#   ./scripts/netns-run.sh ./bench/relay/profile.sh [N]
set -eu
cd "$(dirname "$0")/../.."
N=${1:-50}
BUILD=build/bench-release   # the preset bench-relay
OUT=build/bench-profile
. scripts/build-jobs.sh
cmake --preset bench-relay >/dev/null
cmake --build --preset bench-relay -j "$JOBS" --target relay_bench >/dev/null
mkdir -p "$OUT"
"$BUILD/bench/relay/relay_bench" "$BUILD/server/Server" "$BUILD/bench/relay/relay_floor" --rounds 1 "$N" \
    >"$OUT/tables.md" 2>"$OUT/progress.txt" &
BENCH=$!
# The bench starts the Server on a pipe first, as a child of its own.
while ! SERVER=$(pgrep -n -x Server -P "$BENCH"); do sleep 0.05; done
# perf ends with the process it records.
perf record -q -g -o "$OUT/perf.data" -p "$SERVER" >/dev/null 2>&1
wait "$BENCH"
perf report -i "$OUT/perf.data" --stdio --no-children --sort symbol --percent-limit 0.7 -g none 2>/dev/null |
    grep -v '^$'
