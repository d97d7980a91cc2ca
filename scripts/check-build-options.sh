#!/bin/sh
# Configures and builds the option sets a packager or a user picks (every program on its
# own, with and without the tests), presets of CMakePresets.json, each in a fresh folder
# under build/options/, so that no option depends on a target or package that only
# another one brings in.
#   ./scripts/check-build-options.sh        (scripts/test.sh runs it)
# Every combination of BUILD_TESTING and the CHAT_BUILD_* options builds; these are the
# ones worth their build time on every run.
set -eu
cd "$(dirname "$0")/.."

. scripts/build-jobs.sh

check() {
    preset=$1
    folder=build/options/$preset
    rm -rf "$folder"
    echo "-- $preset"
    if ! cmake --preset "$preset" -B "$folder" >"$folder.log" 2>&1 ||
       ! cmake --build "$folder" -j "$JOBS" >>"$folder.log" 2>&1; then
        cat "$folder.log"
        echo "The build of preset $preset failed (log above)." >&2
        exit 1
    fi
    rm -rf "$folder" "$folder.log"
}

mkdir -p build/options
# The run scripts' presets are the programs alone without their tests.
for preset in everything-without-tests server client framer web \
              server-with-tests framer-with-tests web-with-tests bench-without-programs; do
    check "$preset"
done
echo "Every option set built."
