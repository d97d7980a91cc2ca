#!/bin/sh
# Installs what the chat client needs, builds it and starts it.
# Arguments go to the client (--help, --version, Qt's own options).
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh client
. scripts/build-jobs.sh
# The preset client, in build/client: the client alone.
cmake --preset client >/dev/null
cmake --build --preset client -j "$JOBS" --target Client
exec ./build/client/client/qt/Client "$@"
