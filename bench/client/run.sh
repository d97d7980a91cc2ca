#!/bin/sh
# Builds the client (Release) and prints the list-box table. Optional argument: the
# history length (default 100000). Uses no network port.
set -eu
cd "$(dirname "$0")/../.."
BUILD=build/client-release
cmake --preset release -B "$BUILD" -DCHAT_BUILD_SERVER=OFF -DCHAT_BUILD_FRAMER=OFF -DCHAT_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j 4 --target list_bench >/dev/null
exec "$BUILD/bench/client/list_bench" "$@"
