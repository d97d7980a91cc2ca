#!/bin/sh
# Builds the Debian packages lanchat-server, lanchat-client and lanchat-framer
# (Release, with Debian's hardening flags) into build/package/packages/.
#   ./scripts/build-packages.sh && sudo apt install ./build/package/packages/*.deb
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh packages

JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4

# The preset "package"; Debian's flags come from the environment, which CMake reads on the
# first configure only (rm -rf build/package after a change). CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's.
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS" \
LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake --preset package >/dev/null
cmake --build --preset package -j "$JOBS"
rm -rf build/package/packages
if ! (cd build/package && cpack -G DEB >cpack.log 2>&1); then
    cat build/package/cpack.log
    exit 1
fi
ls build/package/packages/*.deb
