#!/bin/sh
# Installs the Debian packages the project builds, tests and benchmarks with.
# Does nothing when every package is already present.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config
googletest libgtest-dev libgmock-dev
clang libclang-rt-14-dev
qt6-base-dev libgl-dev qt6-translations-l10n
xvfb xauth xdotool x11-utils x11-xkb-utils xkb-data fonts-dejavu-core
ncat tmux procps
"

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
