#!/bin/sh
# Checks the Debian packages that build-packages.sh made, every binary package of
# debian/control: their fields and contents, the -dbgsym packages, the unpacked
# programs' --version and --help, the man pages, desktop entry, AppStream data and
# icons, and lintian --pedantic on the .changes (no error, no warning).
#   ./scripts/check-packages.sh [FOLDER]   (default build/deb/packages)
set -eu
cd "$(dirname "$0")/.."
DIR=${1:-build/deb/packages}
VERSION=$(sed -n 's/^project(LanChat VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
PACKAGES=$(sed -n 's/^Package: *//p' debian/control)
ROOT=$(mktemp -d)
trap 'rm -rf "$ROOT"' EXIT
failures=0
# The project has no web site, so the AppStream data gives no homepage: AppStream 1.0
# and later warn of that (the tag unknown before, where nothing is said). The AppStream
# check below takes that one warning as information; lintian (Debian 13 on) runs the
# same validation with no way to say so, and its tag for a warning of it is left to
# that check.
NO_HOMEPAGE=""
LINTIAN_KNOWN="initial-upload-closes-no-bugs"
case "$(appstreamcli --version 2>/dev/null | sed -n 's/^AppStream version: //p')" in
    0.* | "") ;;
    *) NO_HOMEPAGE="--override=url-homepage-missing=info"
       LINTIAN_KNOWN="$LINTIAN_KNOWN,appstream-metadata-validation-failed" ;;
esac

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# expect_file <deb> <path>: the package holds the path.
expect_file() {
    dpkg-deb -c "$1" | awk '{print $6}' | grep -qx "./$2" || fail "$(basename "$1") lacks /$2"
}

changelog_version=$(dpkg-parsechangelog -S Version)
case "$changelog_version" in
    "$VERSION"-*) ;;
    *) fail "debian/changelog is at $changelog_version, the project at $VERSION" ;;
esac

for pkg in $PACKAGES; do
    deb=$(ls "$DIR"/${pkg}_"$VERSION"-*_*.deb 2>/dev/null | head -n 1)
    if [ -z "$deb" ]; then
        fail "no package $pkg $VERSION in $DIR"
        continue
    fi
    ls "$DIR"/${pkg}-dbgsym_"$VERSION"-*_*.deb >/dev/null 2>&1 || fail "no package $pkg-dbgsym in $DIR"
    [ "$(dpkg-deb -f "$deb" Package)" = "$pkg" ] || fail "$deb: Package is not $pkg"
    [ -n "$(dpkg-deb -f "$deb" Section)" ] || fail "$pkg: no Section"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "$pkg: Depends has no libc6 version from shlibdeps"
    [ "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3 ] || fail "$pkg: Description has no long text"
    for path in usr/bin/$pkg usr/share/man/man1/$pkg.1.gz usr/share/man/ru/man1/$pkg.1.gz \
                usr/share/doc/$pkg/copyright usr/share/doc/$pkg/changelog.Debian.gz; do
        expect_file "$deb" "$path"
    done
    dpkg -x "$deb" "$ROOT"

    program=$ROOT/usr/bin/$pkg
    [ "$("$program" --version)" = "$pkg $VERSION" ] || fail "$pkg --version says '$("$program" --version)'"
    "$program" --help >/dev/null || fail "$pkg --help failed"
    status=0
    "$program" --no-such-option 2>/dev/null || status=$?
    [ "$status" -eq 2 ] || fail "$pkg --no-such-option exited with $status, not 2"
    for page in "$ROOT/usr/share/man/man1/$pkg.1.gz" "$ROOT/usr/share/man/ru/man1/$pkg.1.gz"; do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || echo "man failed")
        [ -z "$warnings" ] || fail "$page: $warnings"
    done
done

client_share=$ROOT/usr/share
if [ -d "$client_share/applications" ]; then
    desktop-file-validate "$client_share/applications/lanchat-client.desktop" || fail "desktop entry is not valid"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$client_share/applications/lanchat-client.desktop")
    [ -x "$ROOT/usr/bin/$exec_name" ] || fail "desktop entry starts '$exec_name', which is not in the package"
    # The whole unpacked tree, as lintian validates it: the data, and the desktop
    # entry and icons it names.
    validate="appstreamcli validate-tree --pedantic --no-net $NO_HOMEPAGE"
    $validate "$ROOT" >/dev/null 2>&1 || fail "AppStream data: $($validate "$ROOT" 2>&1)"
    expect_file "$DIR"/lanchat-client_*.deb usr/share/icons/hicolor/scalable/apps/lanchat-client.svg
    for png in "$client_share"/icons/hicolor/*x*/apps/lanchat-client.png; do
        size=$(basename "$(dirname "$(dirname "$png")")")
        file -b "$png" | grep -q "PNG image data, ${size%x*} x ${size#*x}," || fail "$png is not a $size PNG"
    done
fi

# lanchat-web's service: in the package, accepted by systemd, and enabled by nothing.
web_deb=$(ls "$DIR"/lanchat-web_"$VERSION"-*_*.deb 2>/dev/null | head -n 1)
if [ -n "$web_deb" ]; then
    # In the folder systemd's pkg-config data names: /lib/systemd/system on Debian 12,
    # /usr/lib/systemd/system from Debian 13 on.
    unit_dir=$(pkg-config --variable=systemdsystemunitdir systemd 2>/dev/null || echo /lib/systemd/system)
    expect_file "$web_deb" "${unit_dir#/}/lanchat-web.service"
    if command -v systemd-analyze >/dev/null 2>&1 && [ -f "$ROOT$unit_dir/lanchat-web.service" ]; then
        # Against the unpacked program: the unit's own one is not installed here.
        control=$(mktemp -d)
        sed "s|^ExecStart=/usr/bin/|ExecStart=$ROOT/usr/bin/|" "$ROOT$unit_dir/lanchat-web.service" \
            >"$control/lanchat-web.service"
        report=$(systemd-analyze verify --man=no "$control/lanchat-web.service" 2>&1) ||
            fail "systemd-analyze verify: $report"
        rm -rf "$control"
    fi
    control=$(mktemp -d)
    dpkg-deb -e "$web_deb" "$control"
    # dh_installsystemd enables the unit again only where the administrator had
    # enabled it ("was-enabled", over an upgrade); any other enable or start is one too many.
    enables=$(cat "$control"/* | grep -c 'deb-systemd-helper enable' || true)
    guards=$(cat "$control"/* | grep -c 'deb-systemd-helper --quiet was-enabled' || true)
    if grep -qs -e 'deb-systemd-invoke start' -e 'systemctl enable' -e 'systemctl start' "$control"/* ||
        [ "$enables" -gt "$guards" ]; then
        fail "lanchat-web enables or starts its service on installation"
    fi
    rm -rf "$control"
fi

if command -v lintian >/dev/null 2>&1; then
    # The first upload closes no ITP bug: the one warning that is known, beside the
    # AppStream data's missing homepage.
    lintian --pedantic --fail-on error,warning --suppress-tags "$LINTIAN_KNOWN" "$DIR"/*.changes 2>/dev/null ||
        fail "lintian reports errors or warnings"
else
    echo "lintian is not installed: its check is left out"
fi

if [ "$failures" -gt 0 ]; then
    echo "Packages: $failures checks failed"
    exit 1
fi
echo "Packages: all checks passed ($(ls "$DIR"/*.deb | wc -l) packages)"
