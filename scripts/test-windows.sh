#!/bin/sh
# Builds the Windows programs with mingw-w64 and runs their tests under wine, then runs
# the tests that set a Windows program beside its Linux build: the same frames from both
# framers, Server.exe holding chats with Linux participants, and Client.exe chatting
# through the Linux Server. One virtual display, one wineserver and one private wine
# prefix (in the build folder) serve the whole run.
# The builds are the presets mingw and windows-pair (build/mingw, build/windows-pair).
#   ./scripts/test-windows.sh          (scripts/test.sh runs it as its last stage)
set -eu
cd "$(dirname "$0")/.."

. scripts/build-jobs.sh
BUILD=build/mingw   # the prefix of wine-session.sh goes in here
. scripts/display-session.sh
. scripts/wine-session.sh
trap '"$WINESERVER" -k 2>/dev/null || true; stop_display' EXIT INT TERM

cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$JOBS"
ctest --preset mingw -j "$JOBS"

cmake --preset windows-pair >/dev/null
cmake --build --preset windows-pair -j "$JOBS"
ctest --preset windows-pair
