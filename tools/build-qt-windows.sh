#!/usr/bin/env bash
# Builds Qt 6 (qtbase only) for 64-bit Windows with mingw-w64, from Debian's own source
# package, and keeps it in a cache folder outside the tree. A second call finds it there and
# does nothing. Prints the prefix on its last line. Beside Qt, the prefix holds notices/: the
# THIRD-PARTY-NOTICES.txt and SOURCE-OFFER.txt that ship with it (tools/qt-notices.py writes
# them from the qt_attribution.json files of the parts the build took in). A cached Qt without
# them gets them added: the source is fetched and configured again, not built.
#
#   bash tools/build-qt-windows.sh            build (or reuse) and print the prefix
#   TANDREL_QT_CACHE=DIR bash tools/...       keep the cache somewhere else
#
# Debian's Qt of the same version serves as the host tools (moc, rcc, uic). The source comes
# through a temporary deb-src entry, copied from the machine's own apt source (same mirrors,
# same keyring) and removed again whatever happens.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

QT_VERSION=6.4.2
# Only what the program and its tests use; the bundled third-party libraries, so that the
# result needs no Windows builds of zlib, libpng, freetype... The wintab sources are not in
# Debian's tarball (tabletevent), and qwindows.dll does not link with Direct2D or DirectWrite 3.
QT_OPTIONS=(
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
    -DFEATURE_jpeg=OFF -DFEATURE_sql_sqlite=OFF
)
HOST_PACKAGES=(qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix cmake ninja-build
    dpkg-dev python3)

key=$(printf '%s\n' "$QT_VERSION" "${QT_OPTIONS[@]}" | sha256sum | cut -c1-10)
cache=${TANDREL_QT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tandrel}
prefix=$cache/qt-$QT_VERSION-mingw64-$key

# One build at a time: a second caller waits for the first and then finds its result.
mkdir -p "$cache"
exec 9>"$cache/.build.lock"
flock 9
built() { [ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ]; }
if built && [ -f "$prefix/notices/THIRD-PARTY-NOTICES.txt" ]; then
    echo "$prefix"
    exit 0
fi

sudo=
[ "$(id -u)" -ne 0 ] && sudo=sudo
missing=()
for p in "${HOST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-qt.XXXXXX")
src_list=/etc/apt/sources.list.d/tandrel-qt-deb-src.sources
cleanup() {
    $sudo rm -f "$src_list"
    rm -rf "$work"
}
trap cleanup EXIT
# An interrupt or a kill ends the script through its EXIT trap, so the entry goes then too.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The temporary deb-src entry: the machine's deb822 sources with Types set to deb-src.
fetch_source() {
    local origin=/etc/apt/sources.list.d/debian.sources
    if [ -f "$origin" ]; then
        sed -e 's/^Types:.*/Types: deb-src/' "$origin" | $sudo tee "$src_list" >/dev/null
    else
        grep -h '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' |
            $sudo tee "${src_list%.sources}.list" >/dev/null
        src_list=${src_list%.sources}.list
    fi
    $sudo apt-get update -qq -o Dir::Etc::sourcelist="$src_list" \
        -o Dir::Etc::sourceparts=- -o APT::Get::List-Cleanup=0 >&2
    # The very version of the host tools, so that moc and the libraries agree.
    version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
    case $version in "$QT_VERSION"*) ;; *)
        echo "build-qt-windows: the host Qt is $version, not $QT_VERSION" >&2
        exit 1
        ;;
    esac
    (cd "$work" && apt-get source -qq "qt6-base=$version" >&2)
    $sudo rm -f "$src_list"
}

fetch_source
source_dir=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
[ -n "$source_dir" ] || { echo "build-qt-windows: no qt6-base source" >&2; exit 1; }

configure() {
    cmake -G Ninja -S "$source_dir" -B "$work/build" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${QT_OPTIONS[@]}" >&2
}

# The notices of what the build in $work/build took in, for the Qt installed in $1.
write_notices() {
    rm -rf "$1/notices.partial"
    nice python3 "$here/tools/qt-notices.py" --source "$source_dir" --build "$work/build" \
        --prefix "$1" --package "qt6-base $version" --qt-version "$QT_VERSION" \
        --out "$1/notices.partial"
    mv "$1/notices.partial" "$1/notices"
}

started=$SECONDS
configure
if built; then
    write_notices "$prefix"
    echo "build-qt-windows: notices added to the Qt built before in $((SECONDS - started)) s" >&2
    echo "$prefix"
    exit 0
fi
nice cmake --build "$work/build" --parallel "$(nproc)" >&2
rm -rf "$prefix.partial"
cmake --install "$work/build" >&2
write_notices "$prefix.partial"
# The install prefix is written into the package files; the finished folder keeps that name
# only once it is complete, so an interrupted build is never taken for a cached one.
grep -rlI "$prefix.partial" "$prefix.partial" 2>/dev/null |
    xargs -r sed -i "s|$prefix.partial|$prefix|g"
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
echo "build-qt-windows: Qt $QT_VERSION built in $((SECONDS - started)) s" >&2
echo "$prefix"
