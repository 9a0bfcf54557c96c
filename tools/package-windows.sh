#!/usr/bin/env bash
# Builds the whole program for 64-bit Windows against the cross-built Qt and packs the program
# folder into Tandrel-<version>-win64.zip: both executables, the Qt DLLs and plug-ins they load,
# the mingw-w64 runtime DLLs and the shipped files, all stripped. Prints the zip's path last.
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
    -DTANDREL_STATIC_RUNTIME=OFF -DTANDREL_GTEST_FROM_SOURCE=ON >/dev/null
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
zip_path=$(cd "$build_dir" && pwd)/$name.zip
rm -f "$zip_path"
(cd "$build_dir/package" && zip -qr -9 "$zip_path" "$name")
echo "package-windows: $(find "$stage" -type f | wc -l) files, $(du -h "$zip_path" | cut -f1)" >&2
echo "$zip_path"
