#!/bin/sh
# Builds Server and the hold benchmark (Release) and prints its tables: how long a
# participant that does not keep up stops a chat under a flood (hold_bench.cpp).
# Uses port 2500; run it in a private network namespace on a shared machine:
#   ./scripts/netns-run.sh ./bench/relay/hold.sh [--seconds S] [--windows]
# --windows also cross-builds Server.exe and measures it under wine (~2 min, ~4 with it).
set -eu
cd "$(dirname "$0")/../.."
LINUX_BUILD=build/bench-release   # the preset bench-relay
. scripts/build-jobs.sh
cmake --preset bench-relay >/dev/null
cmake --build --preset bench-relay -j "$JOBS" --target hold_bench >/dev/null

ARGS=""
for argument in "$@"; do
    if [ "$argument" = "--windows" ]; then
        BUILD=build/bench-mingw   # the preset bench-mingw; wine-session.sh keeps its prefix there
        cmake --preset bench-mingw >/dev/null
        cmake --build --preset bench-mingw -j "$JOBS" --target Server >/dev/null
        . scripts/wine-session.sh
        argument="--windows $(pwd)/$BUILD/server/Server.exe"
    fi
    ARGS="$ARGS $argument"
done
# shellcheck disable=SC2086
"$LINUX_BUILD/bench/relay/hold_bench" "$LINUX_BUILD/server/Server" $ARGS
