#!/bin/sh
# Installs what the chat client needs, builds it and starts it.
# Arguments go to the client (--help, --version, Qt's own options).
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh client
cmake -S . -B build/client -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
      -DCHAT_BUILD_SERVER=OFF -DCHAT_BUILD_FRAMER=OFF -DCHAT_BUILD_BENCH=OFF >/dev/null
cmake --build build/client --target Client
exec ./build/client/client/qt/Client "$@"
