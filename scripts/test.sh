#!/bin/sh
# Installs what is missing, then builds and runs every test:
#   1. the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer (g++),
#      lanchat-web's in Debian's chromium among them (puppeteer-core by npm ci),
#   2. the threaded tests again under ThreadSanitizer (g++), the browser tests too,
#   3. each libFuzzer target for a short, bounded time (clang),
#   4. the option sets a packager builds (scripts/check-build-options.sh),
#   5. the Debian packages, built and checked, and built again elsewhere to the same bytes,
#   6. the Windows build (mingw-w64) and its tests under wine (scripts/test-windows.sh),
#      and its zip, built twice to the same bytes.
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

# Every build of the test command takes a warning as an error; build-packages.sh and
# test-windows.sh read this too. Builds made by hand keep warnings as warnings.
export CHAT_WARNINGS_AS_ERRORS=ON

JOBS=$(nproc)
[ "$JOBS" -gt 4 ] && JOBS=4
ROOT=$(pwd)

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$ROOT/cmake/sanitizers/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/cmake/sanitizers/tsan.supp"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

# The browser tests' puppeteer-core, exactly as the lock file has it.
(cd web/tests/browser && npm ci --no-audit --no-fund)

echo "== ASan + UBSan build =="
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCHAT_SANITIZE=address,undefined -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/asan -j "$JOBS"
ctest --test-dir build/asan --output-on-failure -j "$JOBS" -LE fuzz

echo "== TSan build (threaded tests) =="
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCHAT_SANITIZE=thread -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/tsan -j "$JOBS"
ctest --test-dir build/tsan --output-on-failure -j "$JOBS" -L threaded

echo "== libFuzzer targets =="
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCHAT_FUZZ=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/fuzz -j "$JOBS" --target fuzzers
ctest --test-dir build/fuzz --output-on-failure -L fuzz

echo "== Build options =="
./scripts/check-build-options.sh

echo "== Debian packages =="
./scripts/build-packages.sh >/dev/null
./scripts/check-packages.sh
./scripts/check-reproducible.sh deb

echo "== Windows build under wine =="
./scripts/test-windows.sh
./scripts/package-windows.sh >/dev/null
./scripts/test-installer.sh build/mingw/lanchat-1.0-setup.exe
./scripts/check-reproducible.sh zip

echo "All tests passed."
