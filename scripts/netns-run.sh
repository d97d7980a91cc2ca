#!/bin/sh
# Runs a command in a private network namespace with its own loopback, so that
# several test runs on one machine can each use TCP port 2500. For development
# machines where unshare is allowed; CI runs one suite at a time and needs none.
#   ./scripts/netns-run.sh ctest --test-dir build/asan
# The X servers' socket folder is private too: a virtual display's abstract socket
# belongs to its network namespace, so a program in a namespace that a test makes
# reaches its display through /tmp/.X11-unix, and two runs whose displays took the
# same number would otherwise each find the other's socket there.
# So is the folder where an X server keeps the keyboard map it compiled, named by
# its display number only: as every namespace's first display takes the same
# number, two runs' X servers would otherwise write, read and delete each other's
# map (a display that fails to start, "Error loading new keyboard description"
# from setxkbmap, or the other run's layout).
set -eu
exec unshare -n -m sh -c '
    mount -t tmpfs -o mode=1777 lanchat-x11 /tmp/.X11-unix
    if [ -d /var/lib/xkb ]; then mount -t tmpfs -o mode=755 lanchat-xkb /var/lib/xkb; fi
    ip link set lo up
    exec "$@"' netns-run "$@"
