#!/bin/sh
# Runs a command in a private network namespace with its own loopback, so that
# several test runs on one machine can each use TCP port 2500. For development
# machines where unshare is allowed; CI runs one suite at a time and needs none.
#   ./scripts/netns-run.sh ctest --test-dir build/asan
set -eu
exec unshare -n sh -c 'ip link set lo up && exec "$@"' netns-run "$@"
