#!/bin/sh
# Installs what is missing, builds the chat server and starts it on TCP port 2500.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_FRAMER=OFF -DCHAT_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target Server
exec ./build/release/server/Server
