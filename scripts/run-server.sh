#!/bin/sh
# Installs what the server needs, builds it and starts it on TCP port 2500.
# Arguments go to the server: ./scripts/run-server.sh 5 skips the prompt for the count.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh server
# The preset "release" without the client and framer, so that no Qt is needed.
cmake --preset release -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_FRAMER=OFF >/dev/null
cmake --build build/release --target Server
exec ./build/release/server/Server "$@"
