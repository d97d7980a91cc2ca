#!/bin/sh
# Installs what lanchat-web needs, builds it and starts it: the chat page on HTTP
# port 2501, for the Server on this computer unless --server names another.
# Arguments go to lanchat-web: ./scripts/run-web.sh --server 192.168.1.5
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh web
# The preset "release", the bridge alone, in a folder of its own.
cmake --preset release -B build/web -DCHAT_BUILD_SERVER=OFF -DCHAT_BUILD_CLIENT=OFF -DCHAT_BUILD_FRAMER=OFF >/dev/null
cmake --build build/web --target lanchat-web
exec ./build/web/web/lanchat-web "$@"
