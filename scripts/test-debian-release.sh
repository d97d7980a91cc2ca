#!/bin/sh
# Builds and tests the Debian source package on a newer Debian release than this
# machine's, in a chroot of that release (debootstrap):
#   1. the upstream tarball of the tree (make-orig-tarball.sh, with the changes not
#      yet committed to files git tracks), then in the chroot dpkg-buildpackage -S,
#   2. from the .dsc, dpkg-buildpackage -b with the tests that run in a package build,
#   3. lintian on the source and the packages (no error; warnings are shown),
#   4. the packages' autopkgtest (debian/tests) against the packages just built.
# The chroot runs in namespaces of its own: its mounts, its processes and a network
# with nothing but a loopback, so the build reaches no network and port 2500 is its own.
#   ./scripts/test-debian-release.sh [RELEASE]     (default trixie; sid works too)
# Results and logs: build/debian-RELEASE/. Skipped, with one line saying why, where
# no chroot can be made (not root, no namespaces, no Debian mirror in apt's sources).
#
# The chroot comes from a tarball cached in CHAT_CHROOT_CACHE (default
# ~/.cache/lanchat/chroots): outside build/, so that it outlives `rm -rf build` and
# the fresh clone of every CI run on the same machine, and unpacked anew for every
# run, so that nothing of one run is left for the next. It is made again when the
# Build-Depends or the tools below change, when the mirror changes, or after 30 days.
set -eu
cd "$(dirname "$0")/.."
RELEASE=${1:-trixie}
WORK=build/debian-$RELEASE
CACHE=${CHAT_CHROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lanchat/chroots}
# What the chroot holds beside its Build-Depends: the checks and what debian/tests
# depends on (installed beforehand, as the build has no network).
TOOLS="lintian autopkgtest apt-utils python3"
. scripts/build-jobs.sh

skip() {
    echo "test-debian-release.sh: $RELEASE left out: $*"
    exit 0
}

# The Debian archive of this machine's own apt sources: the first deb entry for
# its release, one-line (sources.list) or deb822 (*.sources).
debian_mirror() {
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk -v release="$codename" '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
            if ($(i + 1) == release) print $i }' "$file"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v release="$codename" 'BEGIN { RS = "" }
            { types = uris = suites = ""; enabled = 1
              lines = split($0, line, "\n")
              for (k = 1; k <= lines; k++) {
                  if (line[k] ~ /^Types:/) types = line[k]
                  if (line[k] ~ /^URIs:/) uris = line[k]
                  if (line[k] ~ /^Suites:/) suites = line[k]
                  if (line[k] ~ /^Enabled: *no/) enabled = 0
              }
              sub(/^Suites:/, "", suites)
              if (enabled && types ~ /[: ]deb( |$)/ && (" " suites " ") ~ (" " release " ")) {
                  sub(/^URIs: */, "", uris); split(uris, uri, " "); print uri[1]
              } }' "$file"
    done
}

# debian/control's Build-Depends as one line for apt-get satisfy, without the
# build profiles (the chroot builds with the tests).
build_depends() {
    awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
         on && /^[ \t]/   { print; next }
                          { on = 0 }' debian/control | sed -e 's/<[^>]*>//g' | tr -s ' \n\t' ' ' |
        sed -e 's/^ //' -e 's/[ ,]*$//'
}

# in_chroot ROOT [--net] COMMAND...: runs COMMAND in the chroot with its own
# mounts (/proc, /dev) and processes, for at most LIMIT; with a network of its own
# (only a loopback) unless --net is given, for apt while the chroot is made.
in_chroot() {
    root=$1
    shift
    net=--net
    if [ "$1" = --net ]; then
        net=
        shift
    fi
    # shellcheck disable=SC2086
    timeout "$LIMIT" unshare --mount --pid --fork $net sh -c '
        root=$1; shift
        [ -z "$0" ] || ip link set lo up
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
            DEBIAN_FRONTEND=noninteractive "$@"' "$net" "$root" "$@"
}

# make_chroot ROOT: debootstrap and then the Build-Depends and the tools.
make_chroot() {
    LIMIT=20m
    timeout "$LIMIT" debootstrap --variant=minbase --components=main "$RELEASE" "$1" "$MIRROR" || return 1
    # A mirror that is a snapshot serves a Release file past its Valid-Until.
    echo 'Acquire::Check-Valid-Until "false";' >"$1/etc/apt/apt.conf.d/50snapshot-mirror" || return 1
    cp /etc/resolv.conf "$1/etc/resolv.conf" || return 1
    in_chroot "$1" --net apt-get update -q || return 1
    in_chroot "$1" --net apt-get satisfy -y -q --no-install-recommends "build-essential, $DEPENDS" || return 1
    # shellcheck disable=SC2086
    in_chroot "$1" --net apt-get install -y -q --no-install-recommends $TOOLS || return 1
    in_chroot "$1" --net apt-get clean || return 1
    rm -f "$1/etc/resolv.conf"
}

[ "$(id -u)" -eq 0 ] || skip "a chroot needs root (debootstrap, chroot, mount namespaces)"
command -v debootstrap >/dev/null 2>&1 || skip "debootstrap is not installed (scripts/install-deps.sh chroot)"
unshare --mount --pid --net --fork true 2>/dev/null || skip "this machine allows no mount, PID and network namespaces"
MIRROR=$(debian_mirror | head -n 1)
[ -n "$MIRROR" ] || skip "no Debian archive of this machine's release in /etc/apt/sources.list or sources.list.d"

DEPENDS=$(build_depends)
KEY=$(printf '%s\n' "$RELEASE" "$MIRROR" "$DEPENDS" "$TOOLS" | sha256sum | cut -c1-12)
TARBALL=$CACHE/$RELEASE-$(dpkg --print-architecture)-$KEY.tar.zst
started=$(date +%s)

rm -rf "$WORK"
mkdir -p "$WORK" "$CACHE"
ROOT=$WORK/root
if [ -n "$(find "$TARBALL" -mtime -30 2>/dev/null)" ]; then
    echo "Unpacking the $RELEASE chroot ($TARBALL)"
else
    echo "Making the $RELEASE chroot from $MIRROR (debootstrap; the log is $WORK/chroot.log)"
    rm -f "$CACHE/$RELEASE"-*.tar.zst
    if ! make_chroot "$WORK/new" >"$WORK/chroot.log" 2>&1; then
        tail -n 30 "$WORK/chroot.log"
        echo "test-debian-release.sh: making the $RELEASE chroot failed; the whole log is $WORK/chroot.log" >&2
        exit 1
    fi
    # A name of its own while it is written: another run may be making the same one.
    tar --create --zstd --file="$TARBALL.$$" --directory="$WORK/new" --numeric-owner .
    mv "$TARBALL.$$" "$TARBALL"
    rm -rf "$WORK/new"
fi
mkdir -p "$ROOT"
tar --extract --zstd --file="$TARBALL" --directory="$ROOT" --numeric-owner
made=$(date +%s)

# The tarball is the commit's; a commit of the work tree's changes to tracked files
# (git stash create, which changes nothing) lets a run test them before they are committed.
mkdir -p "$ROOT/build"
COMMIT=$(git stash create)
export COMMIT=${COMMIT:-HEAD}
./scripts/make-orig-tarball.sh "$ROOT/build" >/dev/null
git archive --format=tar "$COMMIT" debian | tar --extract --directory="$ROOT/build"
cat >"$ROOT/build/run.sh" <<EOF
#!/bin/sh
set -eu
cd /build
export DEB_BUILD_OPTIONS="parallel=$JOBS" CHAT_WARNINGS_AS_ERRORS=${CHAT_WARNINGS_AS_ERRORS:-OFF}
step() { echo "  \$1"; shift; "\$@" >"/build/\$log" 2>&1 || { tail -n 60 "/build/\$log"; echo "failed: \$*; the whole log is $WORK/root/build/\$log" >&2; exit 1; }; }
tar -xzf lanchat_*.orig.tar.gz
cp -r debian lanchat-*/
log=source.log step "the source package (dpkg-buildpackage -S)" sh -c 'cd lanchat-*/ && dpkg-buildpackage -S -us -uc'
log=build.log step "the packages from the .dsc, with their tests (dpkg-buildpackage -b)" sh -c 'dpkg-source -x lanchat_*.dsc from-dsc && cd from-dsc && dpkg-buildpackage -b -us -uc'
grep -E 'tests passed|tests failed out of' build.log | sed 's/^/    /'
log=lintian.log step "lintian (no error)" lintian --pedantic --fail-on error --suppress-tags initial-upload-closes-no-bugs lanchat_*_source.changes lanchat_*_$(dpkg --print-architecture).changes
grep '^[EW]:' lintian.log | sed 's/^/    /' || true
log=autopkgtest.log step "autopkgtest (debian/tests)" autopkgtest --no-built-binaries \$(ls lanchat-*_*.deb | grep -v dbgsym) from-dsc/ -- null
sed -n '/@@@@@@ summary/,\$p' autopkgtest.log | grep -E ' (PASS|FAIL|SKIP|FLAKY)' | sed 's/^/    /'
EOF
chmod +x "$ROOT/build/run.sh"
echo "In the $RELEASE chroot:"
LIMIT=40m
if ! in_chroot "$ROOT" /build/run.sh; then
    echo "test-debian-release.sh: $RELEASE: a step failed or took more than 40 minutes" >&2
    exit 1
fi
mkdir -p "$WORK/packages"
cp "$ROOT"/build/*.deb "$ROOT"/build/*.dsc "$ROOT"/build/*.changes "$ROOT"/build/*.tar.* "$WORK/packages/"
ended=$(date +%s)
rm -rf "$ROOT"
echo "Debian $RELEASE: built and tested ($((made - started)) s for the chroot, $((ended - made)) s in it)"
