#!/bin/sh
# Builds the Windows programs with mingw-w64 and packs them with their README into
# build/mingw/lanchat-<version>-windows-x64.zip; no wine is needed. BUILD=folder picks
# another build folder.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh windows
JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4
BUILD=${BUILD:-build/mingw}

cmake --preset mingw -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
(cd "$BUILD" && cpack -G ZIP)
