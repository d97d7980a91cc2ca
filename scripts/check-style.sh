#!/bin/sh
# Checks that the tree keeps its one layout and its naming rule:
#   1. clang-format --dry-run -Werror over every C++ file git holds (.clang-format), with
#      the clang-format whose layout the tree has (14, Debian 12's; left out with others);
#   2. clang-tidy with only readability-identifier-naming (.clang-tidy) over every source
#      of the Linux build (preset asan, built first) with the headers they include, and,
#      when the Windows cross build (preset mingw) is there, over the sources only it has.
# Exit status 1 when either finds something.
#   ./scripts/check-style.sh
set -eu
cd "$(dirname "$0")/.."

./scripts/install-deps.sh style

. scripts/build-jobs.sh
ROOT=$(pwd)
HEADERS="^$ROOT/(bench|client|framer|platform|protocol|server|testkit|web)/"
NAMING="-*,readability-identifier-naming"
status=0

# The layout is the one clang-format 14 (Debian 12) makes of .clang-format; later
# versions lay out some lambdas and argument lists otherwise (19, of Debian 13: some
# 100 lines in 24 files), so with another version the layout is left to a machine
# that has 14, as CI.
LAYOUT_VERSION=14
echo "== layout (clang-format) =="
version=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\)\..*/\1/p')
if [ "$version" = "$LAYOUT_VERSION" ]; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror || status=1
else
    echo "left out: clang-format ${version:-of unknown version} lays the tree out otherwise than $LAYOUT_VERSION, whose layout it has"
fi

# The tree's own sources in a build's compilation database, matching $2 (a grep pattern).
sources() {
    python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1] + "/compile_commands.json")):
    print(entry["file"])' "$1" | grep "^$ROOT/" | grep -v "^$ROOT/build/" | grep -E "$2" | sort -u
}

echo "== naming (clang-tidy) =="
# A built tree: the Qt sources include what moc generates.
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$JOBS" >/dev/null
# -w: the compiler's warnings are g++'s business (and the test command builds with
# -Werror and g++'s own warning options, which clang would take for errors).
sources build/asan . | xargs -P "$JOBS" -n 4 clang-tidy -p build/asan --quiet --checks="$NAMING" \
    --warnings-as-errors='*' --header-filter="$HEADERS" --extra-arg=-w 2>/dev/null || status=1

# The Windows backends and dialogs, parsed by clang as mingw-w64 code with the C++
# headers of the cross compiler; the compiler's warnings are g++'s business (-w).
if [ -f build/mingw/compile_commands.json ]; then
    MINGW_GCC=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix | tail -n 1)
    sources build/mingw '/(windows|win32)/.*\.cpp$' | xargs -P "$JOBS" -n 4 clang-tidy -p build/mingw --quiet \
        --checks="$NAMING" --warnings-as-errors='*' --header-filter="$HEADERS" \
        --extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-w \
        --extra-arg-before=-nostdinc++ --extra-arg="-isystem$MINGW_GCC/include/c++" \
        --extra-arg="-isystem$MINGW_GCC/include/c++/x86_64-w64-mingw32" \
        --extra-arg=-isystem/usr/x86_64-w64-mingw32/include 2>/dev/null || status=1
else
    echo "(no build/mingw: the Windows-only sources are left out; cmake --preset mingw makes it)"
fi

[ "$status" -eq 0 ] && echo "Style checks passed."
exit "$status"
