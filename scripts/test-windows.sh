#!/bin/sh
# Builds the Windows programs with mingw-w64 and runs their tests under wine, then runs
# the tests that set a Windows program beside its Linux build: the same frames from both
# framers, Server.exe holding chats with Linux participants, and Client.exe chatting
# through the Linux Server. One virtual display, one wineserver and one private wine
# prefix (in the build folder) serve the whole run.
#   ./scripts/test-windows.sh          (scripts/test.sh runs it as its last stage)
set -eu
cd "$(dirname "$0")/.."

JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4
BUILD=build/mingw
PAIR=build/windows-pair
. scripts/display-session.sh
. scripts/wine-session.sh
trap '"$WINESERVER" -k 2>/dev/null || true; stop_display' EXIT INT TERM

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
      -DCMAKE_COMPILE_WARNING_AS_ERROR="${CHAT_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS"

cmake -S . -B "$PAIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCHAT_BUILD_SERVER=ON -DCHAT_BUILD_FRAMER=ON -DCHAT_BUILD_CLIENT=OFF \
      -DCHAT_BUILD_BENCH=OFF -DCHAT_WINDOWS_BUILD_DIR="$(pwd)/$BUILD" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR="${CHAT_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build "$PAIR" -j "$JOBS" --target framer_windows_pair_test server_windows_pair_test windows_client_end_to_end_test
ctest --test-dir "$PAIR" --output-on-failure -L windows
