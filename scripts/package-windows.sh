#!/bin/sh
# Builds the Windows programs with mingw-w64 and packs them with their README into
# build/mingw/lanchat-<version>-windows-x64.zip, and beside it the installer
# lanchat-<version>-setup.exe, made with makensis from the zip's own folder; no wine is
# needed. BUILD=folder picks another build folder.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh windows
. scripts/build-jobs.sh
BUILD=${BUILD:-build/mingw}

cmake --preset mingw -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
(cd "$BUILD" && cpack -G ZIP)

VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
STAGE="$BUILD/setup-stage"
rm -rf "$STAGE"
mkdir -p "$STAGE"
# The zip's times are UTC (reproducible_zip.cmake); read in the builder's own time
# zone, they would give the files other times, which the installer keeps for them.
(cd "$STAGE" && TZ=UTC cmake -E tar xf "../lanchat-$VERSION-windows-x64.zip")
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$VERSION" -DSTAGE="$(pwd)/$STAGE/lanchat-$VERSION-windows-x64" \
         -DOUTFILE="$(pwd)/$BUILD/lanchat-$VERSION-setup.exe" packaging/windows/installer.nsi
