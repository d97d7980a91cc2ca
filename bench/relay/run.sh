#!/bin/sh
# Builds Server and the relay benchmark (Release) and prints the markdown tables.
# Uses ports 2500 and 2601; run it in a private network namespace on a shared
# machine:  ./scripts/netns-run.sh ./bench/relay/run.sh [--rounds R] [--before REF] [--windows] [N...]
# --before also builds Server as it was at a commit (a branch, a tag: git archive of
# it, in build/bench-before) and measures it in the same rounds, beside a floor of its
# own. --windows also cross-builds Server.exe and measures it under wine beside the
# Linux Server. Progress goes to standard error, the tables to standard output (~3 min
# a round, 5 rounds; twice that with --before).
set -eu
cd "$(dirname "$0")/../.."
BUILD=build/bench-release   # the preset bench-relay
. scripts/build-jobs.sh
cmake --preset bench-relay >/dev/null
cmake --build --preset bench-relay -j "$JOBS" --target relay_bench >/dev/null

WINDOWS=""
BEFORE=""
for argument in "$@"; do
    shift
    if [ "$BEFORE" = "next" ]; then
        BEFORE=$argument
        continue
    fi
    case "$argument" in
        --windows) WINDOWS=1 ;;
        --before) BEFORE=next; continue ;;
    esac
    set -- "$@" "$argument"
done
if [ -n "$BEFORE" ]; then
    [ "$BEFORE" = "next" ] && { echo "run.sh: --before needs a commit" >&2; exit 2; }
    SOURCE=build/bench-before
    rm -rf "$SOURCE"
    mkdir -p "$SOURCE"
    git archive "$BEFORE" | tar -x -C "$SOURCE"
    (cd "$SOURCE" && cmake --preset release -B build -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_FRAMER=OFF >/dev/null &&
        cmake --build build -j "$JOBS" --target Server >/dev/null)
    set -- --before "$(pwd)/$SOURCE/build/server/Server" "$@"
fi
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
