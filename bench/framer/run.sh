#!/bin/sh
# Builds framer in Release and times a full run over the 22 sample icons against the
# cp floor measured in the same run. Optional argument: the number of rounds.
set -eu
cd "$(dirname "$0")/../.."

BUILD=build/framer-release
cmake --preset release -B "$BUILD" -DCHAT_BUILD_SERVER=OFF -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 2 --target framer_bench >/dev/null
exec "$BUILD/bench/framer/framer_bench" "$@"
