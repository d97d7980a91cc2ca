# Sourced by the scripts that run Windows programs: a private wine prefix in the build
# folder "$BUILD", and one wineserver kept up until the calling script ends.
WINESERVER=/usr/lib/wine/wineserver
export WINEPREFIX="$(pwd)/$BUILD/wineprefix"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# -p: the server stays up between programs. Its helper processes must not hold the
# output pipes of ninja or ctest, so they start here, with none of them open.
"$WINESERVER" -p </dev/null >/dev/null 2>&1
trap '"$WINESERVER" -k 2>/dev/null || true' EXIT INT TERM
cmake/wine-run.sh wineboot -i </dev/null >/dev/null 2>&1
