#!/bin/sh
# Builds Server and the relay benchmark (Release) and prints the markdown tables.
# Uses ports 2500 and 2601; run it in a private network namespace on a shared
# machine:  ./scripts/netns-run.sh ./bench/relay/run.sh [--rounds R] [--windows] [N...]
# --windows also cross-builds Server.exe and measures it under wine beside the Linux
# Server. Progress goes to standard error, the tables to standard output (~3 min a round, 5 rounds).
set -eu
cd "$(dirname "$0")/../.."
BUILD=build/bench-release   # the preset bench-relay
. scripts/build-jobs.sh
cmake --preset bench-relay >/dev/null
cmake --build --preset bench-relay -j "$JOBS" --target relay_bench >/dev/null

WINDOWS=""
for argument in "$@"; do
    [ "$argument" = "--windows" ] && WINDOWS=1
done
if [ -z "$WINDOWS" ]; then
    exec "$BUILD/bench/relay/relay_bench" "$BUILD/server/Server" "$BUILD/bench/relay/relay_floor" "$@"
fi

BENCH_BUILD=$BUILD
BUILD=build/bench-mingw   # the preset bench-mingw
cmake --preset bench-mingw >/dev/null
cmake --build --preset bench-mingw -j "$JOBS" --target Server >/dev/null
. scripts/wine-session.sh
ARGS=""
for argument in "$@"; do
    [ "$argument" = "--windows" ] && argument="--windows $(pwd)/$BUILD/server/Server.exe"
    ARGS="$ARGS $argument"
done
# shellcheck disable=SC2086
"$BENCH_BUILD/bench/relay/relay_bench" "$BENCH_BUILD/server/Server" "$BENCH_BUILD/bench/relay/relay_floor" $ARGS
