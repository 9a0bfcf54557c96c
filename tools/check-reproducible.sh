#!/usr/bin/env bash
# Builds the Debian packages twice, from two copies of the committed tree in two folders of
# different names and depths, under two umasks (022, and 002 as a Debian user with a group of
# their own has), and compares them byte for byte. Takes two full builds.
#   bash tools/check-reproducible.sh [COMMIT]     (HEAD by default)
set -euo pipefail
cd "$(dirname "$0")/.."
commit=${1:-HEAD}
work=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

build_in() { # FOLDER UMASK: a copy of the commit, as git would check it out, and its packages
    (
        umask "$2"
        mkdir -p "$1"
        git archive "$commit" | tar -x -C "$1"
        # The packages take their time from the last commit; an archive has none: pass it on.
        cd "$1" && SOURCE_DATE_EPOCH=$epoch nice -n 5 bash build.sh package >/dev/null
    )
}

epoch=$(git log -1 --format=%ct "$commit")
build_in "$work/first" 022
build_in "$work/second/a/different/place" 002
status=0
for deb in "$work"/first/build/*.deb; do
    name=$(basename "$deb")
    other=$work/second/a/different/place/build/$name
    if cmp -s "$deb" "$other"; then
        echo "identical: $name ($(stat -c %s "$deb") bytes, sha256 $(sha256sum "$deb" | cut -c1-16))"
    else
        echo "DIFFERENT: $name" >&2
        diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$other") >&2 || true
        status=1
    fi
done
exit "$status"
