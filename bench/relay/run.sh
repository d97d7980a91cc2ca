#!/bin/sh
# Builds Server and the relay benchmark (Release) and prints the markdown tables.
# Uses ports 2500 and 2601; run it in a private network namespace on a shared
# machine:  ./scripts/netns-run.sh ./bench/relay/run.sh [--rounds R] [N...]
# Progress goes to standard error, the tables to standard output (~2 min a round).
set -eu
cd "$(dirname "$0")/../.."
BUILD=build/bench-release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_FRAMER=OFF -DCHAT_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 4 --target relay_bench >/dev/null
exec "$BUILD/bench/relay/relay_bench" "$BUILD/server/Server" "$BUILD/bench/relay/relay_floor" "$@"
