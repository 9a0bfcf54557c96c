#!/usr/bin/env bash
# Builds Tandrel, then starts it (run) or runs every test (test). On Debian it first installs
# what is missing, so that a fresh machine needs nothing else.
#   bash build.sh run     build and start the program
#   bash build.sh test    build and run every test
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
JOBS=$(nproc 2>/dev/null || echo 2)

# Packages for building, running and testing the program.
PACKAGES=(cmake make g++ pkg-config qt6-base-dev libgtest-dev fonts-liberation)

install_missing() {
    command -v dpkg-query >/dev/null || return 0
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
}

case "${1:-}" in
run)
    install_missing "${PACKAGES[@]}"
    configure_and_build "$BUILD_DIR"
    exec "./$BUILD_DIR/tandrel"
    ;;
test)
    install_missing "${PACKAGES[@]}"
    configure_and_build "$BUILD_DIR"
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
    ;;
*)
    echo "usage: bash build.sh run|test" >&2
    exit 2
    ;;
esac
