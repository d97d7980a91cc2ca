#!/bin/sh
# Builds again what a first build made, in another folder, later, with another time
# zone, umask and locale, and checks that the results are the same bytes:
#   deb  the Debian packages (build/deb/packages from build-packages.sh) against
#        build/deb-again; the tests that run in the package build are left out of
#        the second one (DEB_BUILD_OPTIONS=nocheck), as they change nothing in it.
#   zip  the Windows zip and installer (build/mingw from package-windows.sh, there in
#        UTC) against build/mingw-again, made in Vladivostok's time zone (UTC+10).
#   ./scripts/check-reproducible.sh deb zip
set -eu
cd "$(dirname "$0")/.."

# same_files <first folder> <second folder> <pattern>: every file of the pattern in
# the first folder is in the second with the same bytes; what differs is shown.
same_files() {
    count=0
    differ=0
    for first in "$1"/$3; do
        [ -f "$first" ] || { echo "check-reproducible.sh: nothing like $3 in $1" >&2; return 1; }
        second=$2/$(basename "$first")
        count=$((count + 1))
        if [ ! -f "$second" ]; then
            echo "check-reproducible.sh: $second is missing" >&2
            differ=$((differ + 1))
        elif ! cmp -s "$first" "$second"; then
            echo "check-reproducible.sh: $first and $second differ" >&2
            show_difference "$first" "$second" >&2
            differ=$((differ + 1))
        fi
    done
    if [ "$differ" -gt 0 ]; then
        echo "Not reproducible: $differ of $count files differ" >&2
        return 1
    fi
    echo "Reproducible: $count files of $1 and $2 are the same bytes"
}

# show_difference <first> <second>: the listings of the two archives (names, order,
# times, modes) where they differ, and the files inside that differ; for installers
# those of the folders they were packed from.
show_difference() {
    unpacked=$(mktemp -d)
    side=0
    for archive in "$1" "$2"; do
        side=$((side + 1))
        mkdir "$unpacked/$side"
        case "$archive" in
            *.deb)
                dpkg-deb --contents "$archive" >"$unpacked/list$side"
                dpkg-deb -R "$archive" "$unpacked/$side" ;;
            *.exe)
                # The installer is packed from the folder beside it: its files, with
                # the times they go in with.
                stage=$(dirname "$archive")/setup-stage
                (cd "$stage" && find . -printf '%p %TY-%Tm-%Td %TT\n' | LC_ALL=C sort) >"$unpacked/list$side"
                cp -R "$stage/." "$unpacked/$side" ;;
            *)
                cmake -E tar tvf "$archive" >"$unpacked/list$side"
                (cd "$unpacked/$side" && cmake -E tar xf "$(realpath "$OLDPWD/$archive")") ;;
        esac
    done
    diff "$unpacked/list1" "$unpacked/list2" || true
    diff -r -q "$unpacked/1" "$unpacked/2" | sed "s|$unpacked/[12]/||g" || true
    rm -rf "$unpacked"
}

for what in "$@"; do
    case "$what" in
        deb)
            (umask 0002 && OUT=build/deb-again DEB_BUILD_OPTIONS=nocheck TZ=UTC-14 LC_ALL=C.UTF-8 \
                ./scripts/build-packages.sh >/dev/null)
            same_files build/deb/packages build/deb-again/packages '*.deb' ;;
        zip)
            # The zone in POSIX form: a machine without tzdata would take a name it
            # does not know for UTC.
            (umask 0002 && BUILD=build/mingw-again TZ=VLAT-10 LC_ALL=C.UTF-8 ./scripts/package-windows.sh >/dev/null)
            same_files build/mingw build/mingw-again 'lanchat-*.zip'
            same_files build/mingw build/mingw-again 'lanchat-*-setup.exe' ;;
        *) echo "check-reproducible.sh: unknown part '$what' (deb, zip)" >&2; exit 2 ;;
    esac
done
