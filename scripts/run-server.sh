#!/bin/sh
# Installs what the server needs, builds it and starts it on TCP port 2500.
# Arguments go to the server: ./scripts/run-server.sh 5 skips the prompt for the count.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh server
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_FRAMER=OFF -DCHAT_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target Server
exec ./build/release/server/Server "$@"
