#!/bin/sh
# Tries the Windows installer under wine as a classroom's script would use it, in a
# fresh wine prefix of its own: a silent install, the files, Start menu entries and
# the entry among the installed programs in place, a silent uninstall, and then
# nothing left of it. wine has no firewall: the rule's netsh commands run and fail
# there, and the test does not look for the rule.
#   ./scripts/test-installer.sh build/mingw/lanchat-1.0-setup.exe
set -eu
SETUP=$(realpath "$1")
cd "$(dirname "$0")/.."
BUILD=build/installer-test
rm -rf "$BUILD"
. scripts/wine-session.sh
WINE=cmake/wine-run.sh
DRIVE="$WINEPREFIX/drive_c"
FOLDER="$DRIVE/Program Files/LanChat"
MENU="$DRIVE/ProgramData/Microsoft/Windows/Start Menu/Programs/LAN chat"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LanChat'
fail() { echo "test-installer.sh: $*" >&2; exit 1; }
everything() { find "$DRIVE" | LC_ALL=C sort; }

# Every file and folder of the prefix's drive before; names only (wine rewrites its
# registry files).
everything > "$BUILD/before.txt"

"$WINE" "$SETUP" /S
for file in Client.exe Server.exe framer.exe README.txt LICENSE.txt uninstall.exe licenses/THIRD-PARTY-NOTICES.txt \
            licenses/GPL-3.txt licenses/gcc-runtime.txt licenses/mingw-w64.txt; do
    [ -f "$FOLDER/$file" ] || fail "no $file in Program Files\\LanChat"
done
for entry in "LAN chat client" "LAN chat server"; do
    [ -f "$MENU/$entry.lnk" ] || fail "no Start menu entry '$entry'"
done
entry=$("$WINE" reg query "$KEY" | tr -d '\r')
for value in "DisplayName    REG_SZ    LAN chat" "DisplayVersion    REG_SZ    1.0" \
             "QuietUninstallString    REG_SZ    \"C:\\Program Files\\LanChat\\uninstall.exe\" /S"; do
    printf '%s\n' "$entry" | grep -qF "$value" || fail "installed programs lack '$value':
$entry"
done

# The uninstaller hands over to a copy of itself in the temporary folder and ends;
# the copy's folder goes a few seconds after the copy has ended.
"$WINE" "C:\\Program Files\\LanChat\\uninstall.exe" /S
waited=0
while [ -n "$(find "$DRIVE/users" -maxdepth 3 -name '~nsu*' 2>/dev/null)" ] || [ -d "$FOLDER" ]; do
    [ "$waited" -lt 300 ] || break
    sleep 0.1   # a folder's removal by another process has no event to wait on here
    waited=$((waited + 1))
done
everything > "$BUILD/after.txt"
diff "$BUILD/before.txt" "$BUILD/after.txt" || fail "the uninstall left the lines marked > above"
if "$WINE" reg query "$KEY" >/dev/null 2>&1; then fail "the entry among the installed programs is still there"; fi
echo "test-installer.sh: installed, in place, uninstalled, nothing left"
