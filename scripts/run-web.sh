#!/bin/sh
# Installs what lanchat-web needs, builds it and starts it: the chat page on HTTP
# port 2501, for the Server on this computer unless --server names another.
# Arguments go to lanchat-web: ./scripts/run-web.sh --server 192.168.1.5
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh web
. scripts/build-jobs.sh
# The preset web, in build/web: the bridge alone.
cmake --preset web >/dev/null
cmake --build --preset web -j "$JOBS" --target lanchat-web
exec ./build/web/web/lanchat-web "$@"
