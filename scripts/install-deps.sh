#!/bin/sh
# Installs the Debian packages the project builds, tests and benchmarks with.
# Does nothing when every package is already present.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config
googletest libgtest-dev libgmock-dev
clang libclang-rt-14-dev
qt6-base-dev libgl-dev
xvfb xauth xdotool x11-utils x11-xkb-utils xkb-data fonts-dejavu-core
ncat tmux procps
"

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# --- Windows cross build: mingw-w64 (posix threads), wine to run its tests, and the
# Russian UTF-8 locale from which wine takes the code pages 1251 and 866.
WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix wine64 locales"
missing=""
for pkg in $WINDOWS_PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
    echo "Generating the ru_RU.UTF-8 locale"
    $SUDO sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
fi
