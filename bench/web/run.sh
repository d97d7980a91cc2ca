#!/bin/sh
# Builds the Server, lanchat-web and the engine participant (Release) and prints the
# latency table and the idle processor time, or with --reply how soon a browser sees
# a reply that follows its own text (reply_latency.mjs). Uses TCP ports 2500 and
# 2501: run it in a network namespace of its own (./scripts/netns-run.sh
# ./bench/web/run.sh), after `npm ci` in web/tests/browser outside it (the
# namespace has no network). BRIDGE_BINARY, when set, is the lanchat-web measured.
#   ./bench/web/run.sh [ROUNDS] [SAMPLES]          (default 5 rounds of 100 texts each way)
#   ./bench/web/run.sh --reply [ROUNDS] [SAMPLES]  (default 5 rounds of 40 replies each way)
set -eu
cd "$(dirname "$0")/../.."
BUILD=build/web-release   # the preset bench-web
. scripts/build-jobs.sh
cmake --preset bench-web >/dev/null
cmake --build --preset bench-web -j "$JOBS" --target Server lanchat-web engine_participant >/dev/null
if ! [ -d web/tests/browser/node_modules/puppeteer-core ]; then
    echo "run.sh: puppeteer-core is missing: (cd web/tests/browser && npm ci) first" >&2
    exit 1
fi
SCRIPT=bench/web/latency.mjs
if [ "${1:-}" = --reply ]; then
    SCRIPT=bench/web/reply_latency.mjs
    shift
fi
SERVER_BINARY=$PWD/$BUILD/server/Server BRIDGE_BINARY=${BRIDGE_BINARY:-$PWD/$BUILD/web/lanchat-web} \
ENGINE_BINARY=$PWD/$BUILD/bench/web/engine_participant exec node "$SCRIPT" "$@"
