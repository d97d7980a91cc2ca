#!/bin/sh
# Runs a Windows program under wine for the tests (the cross build's emulator):
#   cmake/wine-run.sh program.exe [args...]
# WINEPREFIX must name the build's private prefix (scripts/wine-session.sh, which the
# Windows test stage and the benchmarks source, sets it and keeps one wineserver running
# for the whole run, so a program starts in well under a second; the network-namespace tests
# make a prefix of their own). The Russian locale gives wine the code pages of a
# Russian Windows: ANSI 1251, OEM 866; CHAT_WINE_LOCALE=en_US.UTF-8 those of an
# English one (1252, 437).
set -eu
: "${WINEPREFIX:?set WINEPREFIX to the build folder's wine prefix}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export LANG="${CHAT_WINE_LOCALE:-ru_RU.UTF-8}" LC_ALL="${CHAT_WINE_LOCALE:-ru_RU.UTF-8}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
WINE=${WINE:-/usr/lib/wine/wine64}
exec "$WINE" "$@"
