#!/bin/sh
# Installs what the chat client needs, builds it and starts it.
# Arguments go to the client (--help, --version, Qt's own options).
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh client
# The preset "release", the client alone, in a folder of its own.
cmake --preset release -B build/client -DCHAT_BUILD_SERVER=OFF -DCHAT_BUILD_FRAMER=OFF >/dev/null
cmake --build build/client --target Client
exec ./build/client/client/qt/Client "$@"
