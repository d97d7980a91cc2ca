#!/bin/sh
# Installs the Debian packages the project needs, with sudo when not run as root.
# Does nothing when every package is already present.
#   ./scripts/install-deps.sh [all | runtime | server | client | framer | web | packages | chroot | windows | style | artwork] ...
# all (the default) is everything to build, test and benchmark; runtime is what
# building and running the programs needs, without any test tool; server, client,
# framer and web (lanchat-web, the browsers' bridge) are that for one program;
# packages is what building the .deb packages and checking them needs (the
# Build-Depends of debian/control, lintian and the tools of check-packages.sh);
# chroot is what scripts/test-debian-release.sh needs to build in a chroot of a
# newer Debian; windows is the cross build for Windows and wine to test it; style
# is what scripts/check-style.sh runs; artwork renders the icons' drawings
# (packaging/icons/render.sh), which nothing else needs: their renderings are kept.
set -eu
HERE=$(dirname "$0")

# Groups of packages, one per purpose.
BUILD="build-essential cmake ninja-build"
QT="qt6-base-dev libgl-dev qt6-translations-l10n pkg-config"
# at-spi2-core, dbus-daemon and the Python bindings: the screen readers' view of the
# Qt dialogs, read over AT-SPI on a private D-Bus session. libclang-rt-dev is the
# libFuzzer and sanitizer runtime of the release's default clang (14 on Debian 12,
# 19 on Debian 13).
TESTS="
googletest libgtest-dev libgmock-dev
clang libclang-rt-dev
xvfb xauth xdotool x11-utils x11-xkb-utils xkb-data fonts-dejavu-core
ncat tmux procps iproute2 strace bc python3 linux-perf
at-spi2-core dbus-daemon gir1.2-atspi-2.0 python3-gi
"
# lanchat-web's HTTP server and WebSockets; its tests run Debian's chromium, driven by
# puppeteer-core from npm (node and npm from Debian unless the machine has them).
WEB="qt6-httpserver-dev qt6-websockets-dev"
BROWSER_TESTS="chromium"
NODE="nodejs npm"
# The Build-Depends of debian/control without versions and build profiles, of
# each set of choices the first one installed, or else the first this system's
# archive has (systemd-dev, or on Debian 12 systemd); debhelper provides debhelper-compat.
build_depends() {
    awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
         on && /^[ \t]/   { print; next }
                          { on = 0 }' "$HERE/../debian/control" |
        tr ',' '\n' | sed -e 's/([^)]*)//g' -e 's/<[^>]*>//g' -e 's/\[[^]]*\]//g' -e 's/[[:space:]]//g' \
            -e 's/^debhelper-compat$/debhelper/' | grep -v '^$' |
        while read -r choices; do
            first_choice "$choices"
        done
}
first_choice() {
    for choice in $(echo "$1" | tr '|' ' '); do
        dpkg-query -W -f='${Status}' "$choice" 2>/dev/null | grep -q "install ok installed" && { echo "$choice"; return; }
    done
    for choice in $(echo "$1" | tr '|' ' '); do
        apt-cache show --no-all-versions "$choice" >/dev/null 2>&1 && { echo "$choice"; return; }
    done
    echo "${1%%|*}"
}
PACKAGING="build-essential dpkg-dev $(build_depends | tr '\n' ' ')"
PACKAGE_CHECKS="desktop-file-utils appstream lintian man-db file systemd pkg-config"
# A Debian release's chroot made, packed and unpacked, and run in namespaces of its own.
CHROOT="debootstrap zstd util-linux iproute2 git"
# mingw-w64 (posix threads), wine to run its tests, and the Russian and English UTF-8
# locales from which wine takes its code pages; a small window manager for the Windows
# dialogs on the virtual display, the X screenshot tools for pictures of them, zip,
# which packs the Windows zip in a fixed order, and the installer's builder (makensis).
WINDOWS="cmake ninja-build g++-mingw-w64-x86-64-posix wine64 locales openbox x11-apps netpbm zip nsis"
# The layout and the naming rule (clang-tidy brings python3, which reads the build's
# compilation database).
STYLE="clang-format clang-tidy"
ARTWORK="librsvg2-bin"

[ $# -eq 0 ] && set -- all
PACKAGES=""
NEED_LOCALES=""
for mode in "$@"; do
    case "$mode" in
        all)      PACKAGES="$PACKAGES $BUILD $QT $WEB $TESTS $BROWSER_TESTS $PACKAGING $PACKAGE_CHECKS $CHROOT $WINDOWS $STYLE"
                  NEED_LOCALES=1
                  command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES $NODE" ;;
        runtime)  PACKAGES="$PACKAGES $BUILD $QT $WEB" ;;
        server)   PACKAGES="$PACKAGES $BUILD" ;;
        client)   PACKAGES="$PACKAGES $BUILD $QT" ;;
        framer)   PACKAGES="$PACKAGES $BUILD" ;;
        web)      PACKAGES="$PACKAGES $BUILD $QT $WEB" ;;
        packages) PACKAGES="$PACKAGES $PACKAGING $PACKAGE_CHECKS" ;;
        chroot)   PACKAGES="$PACKAGES $CHROOT" ;;
        windows)  PACKAGES="$PACKAGES $WINDOWS"; NEED_LOCALES=1 ;;
        style)    PACKAGES="$PACKAGES $STYLE" ;;
        artwork)  PACKAGES="$PACKAGES $ARTWORK" ;;
        *) echo "install-deps.sh: unknown mode '$mode' (all, runtime, server, client, framer, web, packages, chroot, windows, style, artwork)" >&2; exit 2 ;;
    esac
done

missing=""
for pkg in $PACKAGES; do
    case " $missing " in *" $pkg "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $pkg"
    fi
done

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
missing_locales=""
if [ -n "$NEED_LOCALES" ]; then
    for locale in ru_RU en_US; do
        locale -a 2>/dev/null | grep -qix "$locale.utf8" || missing_locales="$missing_locales $locale"
    done
fi
# Without root, sudo must be there and let this user in (-v asks for the password
# once, as the install would); else one line says what to do.
if [ -n "$SUDO" ] && [ -n "$missing$missing_locales" ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        why="sudo is not installed"
    elif ! sudo -n true 2>/dev/null && ! sudo -v 2>/dev/null; then
        why="sudo does not let $(id -un) in"
    else
        why=""
    fi
    if [ -n "$why" ]; then
        echo "install-deps.sh: installing needs root, and $why: run this script as root, e.g. su -c '$0 $*'" >&2
        exit 1
    fi
fi

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi

# The Russian locale for wine's Russian Windows; the English one for a Windows whose
# ANSI code page (1252) has no Cyrillic, where the Unicode windows are tested.
if [ -n "$missing_locales" ]; then
    for locale in $missing_locales; do
        echo "Generating the $locale.UTF-8 locale"
        $SUDO sed -i "s/^# *\($locale.UTF-8 UTF-8\)/\1/" /etc/locale.gen
        grep -q "^$locale.UTF-8 UTF-8" /etc/locale.gen || echo "$locale.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
        $SUDO locale-gen >/dev/null
    done
fi
