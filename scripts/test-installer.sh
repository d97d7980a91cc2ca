#!/bin/sh
# Tries the Windows installer under wine as a classroom's IT would use it, in a fresh
# wine prefix of its own, on a virtual display:
#   - on an English Windows, a silent install ("setup.exe /S", a script's way), the
#     files, the English Start menu entries and the entry among the installed
#     programs in place, a silent uninstall, and then nothing left of it;
#   - on a Russian and on an English Windows, the same through the pages (Enter on
#     each, as a person clicks the default button), with the Start menu entries in
#     the Windows's language, and nothing left after the uninstall either, not even
#     the uninstaller's folder in the temporary folder.
# wine has no firewall: the rule's netsh commands run and fail there, and the test
# does not look for the rule. CHAT_SCREENSHOT_DIR=folder keeps pictures of the pages
# there (installer-<ru|en>-<page>.png).
#   ./scripts/test-installer.sh build/mingw/lanchat-1.0-setup.exe
set -eu
SETUP=$(realpath "$1")
cd "$(dirname "$0")/.."
BUILD=build/installer-test
rm -rf "$BUILD"
. scripts/display-session.sh
. scripts/wine-session.sh
trap '"$WINESERVER" -k 2>/dev/null || true; stop_display' EXIT INT TERM
WINE=cmake/wine-run.sh
DRIVE="$WINEPREFIX/drive_c"
FOLDER="$DRIVE/Program Files/LanChat"
PROGRAMS="$DRIVE/ProgramData/Microsoft/Windows/Start Menu/Programs"
KEY='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LanChat'
fail() { echo "test-installer.sh: $*" >&2; exit 1; }
everything() { find "$DRIVE" | LC_ALL=C sort; }

# Every file and folder of the prefix's drive before; names only (wine rewrites its
# registry files).
everything > "$BUILD/before.txt"

# installed <Start menu folder> <entry>...: the files, the entries and the entry among
# the installed programs are there.
installed() {
    for file in Client.exe Server.exe framer.exe README.txt LICENSE.txt uninstall.exe licenses/THIRD-PARTY-NOTICES.txt \
                licenses/GPL-3.txt licenses/gcc-runtime.txt licenses/mingw-w64.txt; do
        [ -f "$FOLDER/$file" ] || fail "no $file in Program Files\\LanChat"
    done
    menu=$1
    shift
    for entry in "$@"; do
        [ -f "$PROGRAMS/$menu/$entry.lnk" ] || fail "no Start menu entry '$menu/$entry'; there are:
$(cd "$PROGRAMS" && find . -name '*.lnk')"
    done
    entry=$("$WINE" reg query "$KEY" | tr -d '\r')
    for value in "DisplayName    REG_SZ    LAN chat" "DisplayVersion    REG_SZ    1.0" \
                 "QuietUninstallString    REG_SZ    \"C:\\Program Files\\LanChat\\uninstall.exe\" /S"; do
        printf '%s\n' "$entry" | grep -qF "$value" || fail "installed programs lack '$value':
$entry"
    done
}

# The uninstaller hands over to a copy of itself in the temporary folder and ends;
# the copy's folder goes a few seconds after the copy has ended. Then the drive is
# as it was before the install.
uninstalled() {
    waited=0
    while [ -n "$(find "$DRIVE/users" -name '~nsu*' 2>/dev/null)" ] || [ -d "$FOLDER" ]; do
        [ "$waited" -lt 300 ] || break
        sleep 0.1   # a folder's removal by another process has no event to wait on here
        waited=$((waited + 1))
    done
    everything > "$BUILD/after.txt"
    diff "$BUILD/before.txt" "$BUILD/after.txt" || fail "the uninstall left the lines marked > above"
    if "$WINE" reg query "$KEY" >/dev/null 2>&1; then fail "the entry among the installed programs is still there"; fi
}

# wizard_window <page>: the id of the wizard's window (its title holds the product's
# name) once it shows.
wizard_window() {
    tries=0
    until id=$(xdotool search --onlyvisible --name "LAN chat 1\.0" 2>/dev/null | head -n 1) && [ -n "$id" ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 600 ] || fail "no window of the wizard for the page '$1'"
        sleep 0.1
    done
    echo "$id"
}

# shot <window> <name>: a picture of the window with its frame, if asked for.
shot() {
    [ -n "${CHAT_SCREENSHOT_DIR:-}" ] || return 0
    frame=$(xwininfo -tree -id "$1" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$frame" ] && [ "$frame" != "$root" ] || frame=$1
    xwd -silent -id "$frame" 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"$CHAT_SCREENSHOT_DIR/installer-$2.png" || true
}

# page <name of the picture>: waits for the wizard's page, keeps a picture of it if
# asked to, and presses Enter (its default button).
page() {
    id=$(wizard_window "$1")
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    shot "$id" "$1"
    xdotool key --window "$id" Return 2>/dev/null || true
}

# last_page <pid> <name of the picture>: the last page's "Close" takes Enter once the
# work is done (before, the button is off and Enter does nothing): Enter until the
# wizard has ended. The picture is the one taken before the Enter that ended it.
last_page() {
    tries=0
    while kill -0 "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -lt 120 ] || fail "the wizard did not end on Enter at its last page"
        id=$(wizard_window "$2") || break
        shot "$id" "$2"
        xdotool key --window "$id" Return 2>/dev/null || true
        sleep 0.5   # the page's progress has no event a script can wait on
    done
    wait "$1" || fail "the wizard ended with status $?"
}

export CHAT_WINE_LOCALE=en_US.UTF-8
"$WINE" "$SETUP" /S
installed "LAN chat" "LAN chat client" "LAN chat server" "README"
"$WINE" "C:\\Program Files\\LanChat\\uninstall.exe" /S
uninstalled
echo "test-installer.sh: installed and uninstalled silently, nothing left"

for language in ru en; do
    case $language in
        ru) export CHAT_WINE_LOCALE=ru_RU.UTF-8
            set -- "Чат для локальной сети" "Клиент чата" "Сервер чата" "Описание" ;;
        en) export CHAT_WINE_LOCALE=en_US.UTF-8
            set -- "LAN chat" "LAN chat client" "LAN chat server" "README" ;;
    esac
    "$WINE" "$SETUP" &
    wizard=$!
    page "$language-folder"
    tries=0
    # Each query is a program of its own under wine, which paces the loop.
    until "$WINE" reg query "$KEY" >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || fail "the install through the pages did not reach the installed programs"
    done
    last_page "$wizard" "$language-done"
    installed "$@"

    # The uninstaller's first page is its copy's; the program started here has ended.
    "$WINE" "C:\\Program Files\\LanChat\\uninstall.exe"
    page "$language-uninstall"
    uninstalled
    echo "test-installer.sh: installed and uninstalled through the $language pages, nothing left"
done
