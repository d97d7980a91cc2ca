# Sourced by the scripts that run Windows programs: a private wine prefix in the build
# folder "$BUILD", and one wineserver kept up until the calling script ends.
WINESERVER=/usr/lib/wine/wineserver
export WINEPREFIX="$(pwd)/$BUILD/wineprefix"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# -p: the server stays up between programs. Its helper processes must not hold the
# output pipes of ninja or ctest, so they start here, with none of them open.
"$WINESERVER" -p </dev/null >/dev/null 2>&1
trap '"$WINESERVER" -k 2>/dev/null || true; if command -v stop_display >/dev/null; then stop_display; fi' EXIT INT TERM
# A plain boot: it makes the prefix where there is none and starts its services.
# Not "wineboot -i": on a new prefix wine has already run that first-start work
# itself, and a second run leaves two service managers, after which a start of the
# RpcSs service fails only at wine's 10 s service time-out; every later start of
# wine's desktop process (the first window after a second or more without any)
# waits that out.
if ! cmake/wine-run.sh wineboot </dev/null >"$BUILD/wineboot.log" 2>&1; then
    echo "wine did not start (wineboot):" >&2
    cat "$BUILD/wineboot.log" >&2
    exit 1
fi
