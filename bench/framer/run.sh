#!/bin/sh
# Builds framer in Release and times a full run over the 22 sample icons against the
# cp floor measured in the same run. Optional argument: the number of rounds.
set -eu
cd "$(dirname "$0")/../.."

BUILD=build/framer-release   # the preset bench-framer
. scripts/build-jobs.sh
cmake --preset bench-framer >/dev/null
cmake --build --preset bench-framer -j "$JOBS" --target framer_bench >/dev/null
exec "$BUILD/bench/framer/framer_bench" "$@"
