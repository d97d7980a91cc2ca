#!/bin/sh
# Builds the client (Release) and prints the list-box table. Optional argument: the
# history length (default 100000). Uses no network port.
set -eu
cd "$(dirname "$0")/../.."
BUILD=build/client-release   # the preset bench-client
. scripts/build-jobs.sh
cmake --preset bench-client >/dev/null
cmake --build --preset bench-client -j "$JOBS" --target list_bench >/dev/null
exec "$BUILD/bench/client/list_bench" "$@"
