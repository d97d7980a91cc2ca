#!/bin/sh
# Builds the Debian packages lanchat-server, lanchat-client, lanchat-framer and lanchat-web
# (with their -dbgsym packages) through debian/, as dpkg-buildpackage -us -uc -b
# from a clean copy of the tree, and leaves them with the .changes and .buildinfo
# in build/deb/packages/.
#   ./scripts/build-packages.sh && sudo apt install ./build/deb/packages/lanchat-*.deb
#   OUT=folder picks another folder for the whole build (the tests build twice).
#   DEB_BUILD_OPTIONS=nocheck leaves out the tests that run in the build.
set -eu
cd "$(dirname "$0")/.."
OUT=${OUT:-build/deb}

./scripts/install-deps.sh packages

. scripts/build-jobs.sh

# The copy holds what git tracks (with the changes not yet committed), nothing of
# the build folders; dpkg-buildpackage writes its results beside it.
rm -rf "$OUT"
mkdir -p "$OUT/src" "$OUT/packages"
git ls-files -z --cached --others --exclude-standard |
    tar --create --null --files-from=- --ignore-failed-read --file=- 2>/dev/null | tar --extract --directory="$OUT/src"

export CHAT_WARNINGS_AS_ERRORS="${CHAT_WARNINGS_AS_ERRORS:-OFF}"
export DEB_BUILD_OPTIONS="parallel=$JOBS ${DEB_BUILD_OPTIONS:-}"
if ! (cd "$OUT/src" && dpkg-buildpackage -us -uc -b >../build.log 2>&1); then
    tail -n 60 "$OUT/build.log"
    echo "build-packages.sh: the package build failed; the whole log is $OUT/build.log" >&2
    exit 1
fi
mv "$OUT"/*.deb "$OUT"/*.changes "$OUT"/*.buildinfo "$OUT/packages/"
ls "$OUT"/packages/*.deb
