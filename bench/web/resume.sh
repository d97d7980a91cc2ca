#!/bin/sh
# Builds the Server and lanchat-web (Release) and prints the time back to the chat
# after a reload and the memory of held sessions (bench/web/resume.mjs). Uses TCP
# ports 2500 and 2501: run it in a network namespace of its own
# (./scripts/netns-run.sh ./bench/web/resume.sh), after `npm ci` in web/tests/browser.
#   ./bench/web/resume.sh [ROUNDS] [HELD]       (default 10 reloads, 48 held sessions)
set -eu
cd "$(dirname "$0")/../.."
BUILD=build/web-release   # the preset bench-web
. scripts/build-jobs.sh
cmake --preset bench-web >/dev/null
cmake --build --preset bench-web -j "$JOBS" --target Server lanchat-web >/dev/null
if ! [ -d web/tests/browser/node_modules/puppeteer-core ]; then
    echo "resume.sh: puppeteer-core is missing: (cd web/tests/browser && npm ci) first" >&2
    exit 1
fi
SERVER_BINARY=$PWD/$BUILD/server/Server BRIDGE_BINARY=$PWD/$BUILD/web/lanchat-web exec node bench/web/resume.mjs "$@"
