#!/usr/bin/env bash
# Builds the whole program for 64-bit Windows against the cross-built Qt and packs the program
# folder: both executables, the Qt DLLs and plug-ins they load, the mingw-w64 runtime DLLs, all
# stripped, the shipped files, a README.txt, and the licences and notices of all of it with the
# script that rebuilds Qt. The folder goes into Tandrel-<version>-win64.zip and, with makensis,
# into Tandrel-<version>-setup.exe. Prints the setup program's path, then the zip's last.
#
#   TANDREL_WINDOWS_BUILD_DIR=DIR   build folder (build-windows)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

build_dir=${TANDREL_WINDOWS_BUILD_DIR:-build-windows}
jobs=$(nproc 2>/dev/null || echo 2)
target=x86_64-w64-mingw32

qt=$(bash tools/build-qt-windows.sh | tail -n 1)
[ -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ] || { echo "package-windows: no Qt at '$qt'" >&2; exit 1; }

# The executables share the runtime DLLs that Qt needs anyway. Only the two programs are built
# here; the test suites are configured for whoever builds them next.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DTANDREL_STATIC_RUNTIME=OFF -DTANDREL_GTEST_FROM_SOURCE=ON \
    -DTANDREL_HOME_PAGE_VISITS=ON >/dev/null
cmake --build "$build_dir" -j "$jobs" --target tandrel tandrel-join >&2

version=$(sed -n 's/^project(Tandrel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=Tandrel-$version-win64
stage=$build_dir/package/$name
rm -rf "$build_dir/package"
mkdir -p "$stage"
cp "$build_dir/tandrel.exe" "$build_dir/tandrel-join.exe" "$stage/"
cp -r assets/. "$stage/" # Samples, Splash, icons, HAND-M.CUR, x\o.cjs

# Plug-ins Qt loads from the program folder: the platform, the native style, and the image
# reader for .ico and .cur files (PNG is built into Qt Gui).
for plugin in platforms/qwindows styles/qwindowsvistastyle imageformats/qico; do
    mkdir -p "$stage/$(dirname "$plugin")"
    cp "$qt/plugins/$plugin.dll" "$stage/$plugin.dll"
done

# Every DLL the executables and plug-ins import, found among Qt's and the toolchain's, and
# the DLLs those import in turn; system DLLs are in none of these folders.
gcc_dlls=$(dirname "$($target-g++-posix -print-libgcc-file-name)")
search=("$qt/bin" "$gcc_dlls" "/usr/$target/lib")
imports() { $target-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$stage"/*.exe "$stage"/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $(imports "$file"); do
        [ -e "$stage/$dll" ] && continue
        for dir in "${search[@]}"; do
            if [ -f "$dir/$dll" ]; then
                cp "$dir/$dll" "$stage/$dll"
                queue+=("$stage/$dll")
                break
            fi
        done
    done
done

find "$stage" \( -name '*.exe' -o -name '*.dll' \) -exec $target-strip --strip-unneeded {} +

# The licences and notices, in Windows line ends. Qt's build wrote the notices of what it holds;
# of those, the package names only what it ships (not Qt Test, nor the plug-ins left out).
if [ ! -f "$qt/notices/THIRD-PARTY-NOTICES.txt" ]; then
    echo "package-windows: no notices in $qt" >&2
    exit 1
fi
text() { sed 's/\r*$/\r/' "$1" >"$2"; }
text LICENSE "$stage/LICENSE.txt"
text /usr/share/common-licenses/LGPL-3 "$stage/LGPL-3.txt"
text /usr/share/common-licenses/GPL-3 "$stage/GPL-3.txt"
# Then the header-only libraries compiled into tandrel-join.exe, from the build's own list, each
# with the Debian copyright file of the package it was taken from and its headers' own lines.
{
    python3 tools/qt-notices.py --shipped "$stage" "$qt" <"$qt/notices/THIRD-PARTY-NOTICES.txt"
    bash tools/embedded-notices.sh "$build_dir"
} >"$stage/THIRD-PARTY-NOTICES.lf"
text "$stage/THIRD-PARTY-NOTICES.lf" "$stage/THIRD-PARTY-NOTICES.txt" && rm "$stage/THIRD-PARTY-NOTICES.lf"
text "$qt/notices/SOURCE-OFFER.txt" "$stage/SOURCE-OFFER.txt"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt.in >"$stage/README.txt.lf"
text "$stage/README.txt.lf" "$stage/README.txt" && rm "$stage/README.txt.lf"
mkdir "$stage/source"
cp tools/build-qt-windows.sh tools/qt-notices.py cmake/mingw-w64-x86_64.cmake "$stage/source/"

zip_path=$(cd "$build_dir" && pwd)/$name.zip
rm -f "$zip_path"
(cd "$build_dir/package" && zip -qr -9 "$zip_path" "$name")
echo "package-windows: $(find "$stage" -type f | wc -l) files, $(du -h "$zip_path" | cut -f1)" >&2

# The installer's file lists: each folder's files, then the removals (RemoveFile, which the
# uninstaller defines, notes a file that stays), deepest folder first.
files=$(cd "$build_dir/package" && pwd)/files.nsh
stage=$(cd "$stage" && pwd)
{
    echo '!macro InstallFiles'
    (cd "$stage" && find . -type d | LC_ALL=C sort) | while read -r dir; do
        win=${dir#.}
        echo "    SetOutPath \"\$INSTDIR${win//\//\\}\""
        find "$stage/${dir#./}" -maxdepth 1 -type f | LC_ALL=C sort | sed 's/.*/    File "&"/'
    done
    echo '!macroend'
    echo '!macro RemoveFiles'
    (cd "$stage" && find . -type f | LC_ALL=C sort) | while read -r file; do
        win=${file#.}
        echo "    !insertmacro RemoveFile \"\$INSTDIR${win//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r dir; do
        win=${dir#.}
        echo "    RMDir \"\$INSTDIR${win//\//\\}\""
    done
    echo '!macroend'
} >"$files"
# The uninstaller first: the installer holds it.
uninstaller=$(cd "$build_dir/package" && pwd)/uninstall.exe
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" \
    -DOUTFILE="$uninstaller" packaging/windows/uninstall.nsi >&2
setup_path=$(cd "$build_dir" && pwd)/Tandrel-$version-setup.exe
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DFILES="$files" \
    -DUNINSTALLER="$uninstaller" -DOUTFILE="$setup_path" \
    -DSIZE_KB="$(du -sk "$stage" | cut -f1)" packaging/windows/tandrel.nsi >&2
echo "package-windows: $(du -h "$setup_path" | cut -f1) setup program" >&2
echo "$setup_path"
echo "$zip_path"
