#!/bin/sh
# Installs what is missing, then builds and runs every test:
#   1. the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer (g++),
#      lanchat-web's in Debian's chromium among them (puppeteer-core by npm ci),
#   2. the threaded tests again under ThreadSanitizer (g++), the browser tests too,
#   3. each libFuzzer target for a short, bounded time (clang),
#   4. the option sets a packager builds (scripts/check-build-options.sh),
#   5. the Debian packages, built and checked, and built again elsewhere to the same bytes,
#      then the source package built and tested in a Debian 13 chroot
#      (scripts/test-debian-release.sh: its tests, lintian, autopkgtest),
#   6. the Windows build (mingw-w64) and its tests under wine (scripts/test-windows.sh),
#      its zip and installer, each built twice to the same bytes (in UTC and in UTC+10),
#      and the installer installed and removed,
#   7. the layout and the naming rule of the whole tree (scripts/check-style.sh).
# The CMake builds are presets of CMakePresets.json (asan, tsan, fuzz, mingw,
# windows-pair), each in build/<preset>; the test presets carry the sanitizers' options.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

# Every build of the test command takes a warning as an error (the presets and
# debian/rules read this). Builds made by hand keep warnings as warnings.
export CHAT_WARNINGS_AS_ERRORS=ON

. scripts/build-jobs.sh
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# The browser tests' puppeteer-core, exactly as the lock file has it.
# What the npm cache holds is taken as it is: the lock file pins every version and its hash.
(cd web/tests/browser && npm ci --prefer-offline --no-audit --no-fund)

echo "== ASan + UBSan build =="
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS"
ctest --preset asan -j "$JOBS"

echo "== TSan build (threaded tests) =="
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$JOBS"
ctest --preset tsan -j "$JOBS"

echo "== libFuzzer targets =="
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$JOBS"
ctest --preset fuzz

echo "== Build options =="
./scripts/check-build-options.sh

echo "== Debian packages =="
./scripts/build-packages.sh >/dev/null
./scripts/check-packages.sh
./scripts/check-reproducible.sh deb

echo "== Debian 13 (trixie) chroot =="
./scripts/test-debian-release.sh trixie

echo "== Windows build under wine =="
./scripts/test-windows.sh
TZ=UTC ./scripts/package-windows.sh >/dev/null
./scripts/test-installer.sh build/mingw/lanchat-1.0-setup.exe
./scripts/check-reproducible.sh zip

# Last, so that both compilation databases it reads are those of this run.
echo "== Style =="
./scripts/check-style.sh

echo "All tests passed."
