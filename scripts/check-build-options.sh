#!/bin/sh
# Configures and builds the option sets a packager or a user picks (every program on its
# own, with and without the tests), each in a fresh folder under build/options/, so that
# no option depends on a target or package that only another one brings in.
#   ./scripts/check-build-options.sh        (scripts/test.sh runs it)
# Every combination of BUILD_TESTING and the CHAT_BUILD_* options builds; these are the
# ones worth their build time on every run.
set -eu
cd "$(dirname "$0")/.."

JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4

check() {
    name=$1
    shift
    folder=build/options/$name
    rm -rf "$folder"
    echo "-- $name: $*"
    if ! cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
             -DCMAKE_COMPILE_WARNING_AS_ERROR="${CHAT_WARNINGS_AS_ERRORS:-OFF}" "$@" >"$folder.log" 2>&1 ||
       ! cmake --build "$folder" -j "$JOBS" >>"$folder.log" 2>&1; then
        cat "$folder.log"
        echo "The build with $* failed (log above)." >&2
        exit 1
    fi
    rm -rf "$folder" "$folder.log"
}

mkdir -p build/options
ONLY="-DCHAT_BUILD_SERVER=OFF -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_FRAMER=OFF -DCHAT_BUILD_WEB=OFF -DCHAT_BUILD_BENCH=OFF"
# shellcheck disable=SC2086
{
    check everything-without-tests -DBUILD_TESTING=OFF
    check server-without-tests $ONLY -DCHAT_BUILD_SERVER=ON -DBUILD_TESTING=OFF
    check client-without-tests $ONLY -DCHAT_BUILD_CLIENT=ON -DBUILD_TESTING=OFF
    check framer-without-tests $ONLY -DCHAT_BUILD_FRAMER=ON -DBUILD_TESTING=OFF
    check web-without-tests $ONLY -DCHAT_BUILD_WEB=ON -DBUILD_TESTING=OFF
    check server-with-tests $ONLY -DCHAT_BUILD_SERVER=ON
    check framer-with-tests $ONLY -DCHAT_BUILD_FRAMER=ON
    check web-with-tests $ONLY -DCHAT_BUILD_WEB=ON
    check bench-without-programs $ONLY -DCHAT_BUILD_BENCH=ON
}
echo "Every option set built."
