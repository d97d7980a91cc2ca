#!/bin/sh
# Builds the Debian packages lanchat-server, lanchat-client, lanchat-framer and lanchat-web
# (Release, with Debian's hardening flags) into build/package/packages/.
#   ./scripts/build-packages.sh && sudo apt install ./build/package/packages/*.deb
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh packages

JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4

# CMake reads no CPPFLAGS: the preprocessor's flags (_FORTIFY_SOURCE) go with the compiler's.
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS" \
LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
          -DBUILD_TESTING=OFF -DCHAT_BUILD_BENCH=OFF -DCHAT_SYSTEMD_UNIT_DIR=/lib/systemd/system \
          -DCMAKE_COMPILE_WARNING_AS_ERROR="${CHAT_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build/package -j "$JOBS"
rm -rf build/package/packages
if ! (cd build/package && cpack -G DEB >cpack.log 2>&1); then
    cat build/package/cpack.log
    exit 1
fi
ls build/package/packages/*.deb
