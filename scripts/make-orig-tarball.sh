#!/bin/sh
# Makes the upstream tarball of the Debian source package: git archive of the
# commit (HEAD unless COMMIT names another), every file of its tree but debian/
# (which the package's own .debian.tar.xz carries) under lanchat-VERSION/, where
# VERSION is the upstream part of debian/changelog's version, as
# lanchat_VERSION.orig.tar.gz in FOLDER (default: beside the tree, where
# dpkg-buildpackage -S looks for it). The same commit gives the same bytes.
#   ./scripts/make-orig-tarball.sh [FOLDER]
#   cd .. && dpkg-source -b lanchat      (or dpkg-buildpackage -S in the tree)
set -eu
cd "$(dirname "$0")/.."
FOLDER=${1:-..}
COMMIT=${COMMIT:-HEAD}

source_name=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
upstream=${version#*:}
upstream=${upstream%-*}
project=$(sed -n 's/^project(LanChat VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$upstream" != "$project" ]; then
    echo "make-orig-tarball.sh: debian/changelog is at $upstream, CMakeLists.txt at $project" >&2
    exit 1
fi
if [ "$COMMIT" = HEAD ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "make-orig-tarball.sh: changes not committed are left out: the tarball is the commit's" >&2
fi

mkdir -p "$FOLDER"
tarball=$FOLDER/${source_name}_$upstream.orig.tar.gz
# git archive's own gzip writes no name and no time: the bytes depend on the tree alone.
git archive --format=tar.gz --prefix="$source_name-$upstream/" --output="$tarball" "$COMMIT" -- . ':!debian'
echo "$tarball"
