#!/bin/sh
# Builds Server and the relay benchmark (Release) and prints the markdown table.
# Uses ports 2500, 2600 and 2601; run it in a private network namespace on a
# shared machine:  ./scripts/netns-run.sh ./bench/relay/run.sh [N...]
set -eu
cd "$(dirname "$0")/../.."
BUILD=build/bench-release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_FRAMER=OFF -DCHAT_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target relay_bench >/dev/null
exec "$BUILD/bench/relay/relay_bench" "$BUILD/server/Server" "$BUILD/bench/relay/relay_floor" "$@"
