#!/bin/sh
# Installs what the server needs, builds it and starts it on TCP port 2500.
# Arguments go to the server: ./scripts/run-server.sh 5 skips the prompt for the count.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh server
. scripts/build-jobs.sh
# The preset server, in build/server: the Server alone, so that no Qt is needed.
cmake --preset server >/dev/null
cmake --build --preset server -j "$JOBS" --target Server
exec ./build/server/server/Server "$@"
