#!/usr/bin/env bash
# Builds Tandrel, then starts it (run) or runs every test (test). On Debian it first installs
# what is missing, so that a fresh machine needs nothing else.
#   bash build.sh run     build and start the program
#   bash build.sh test    build and run every test: the suite, the Debian package installed,
#                         tried and removed, a clang-format check, the suite again under
#                         AddressSanitizer and UndefinedBehaviorSanitizer, the engine's suite
#                         under ThreadSanitizer, the engine's suite built for Windows and run
#                         under Wine, the whole program built for Windows with its window
#                         suites, a check of its notices, a smoke test of its zip and a silent
#                         install and uninstall of its setup program under Wine, the list-file
#                         fuzzer, and the engine's suite again under 64 open files
#                         (TANDREL_QUICK=1 runs the first only)
#   bash build.sh windows build Tandrel-<version>-win64.zip and Tandrel-<version>-setup.exe (the
#                         first time, Qt for Windows too, into ~/.cache/tandrel)
#   bash build.sh package build tandrel-join_<version>_amd64.deb and tandrel_<version>_amd64.deb
#                         in the build folder (reproducibly: tools/check-reproducible.sh)
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${BUILD_DIR:-build}
JOBS=$(nproc 2>/dev/null || echo 2)

# Packages for building, running and testing the program; then for the further suites.
PACKAGES=(cmake make g++ pkg-config qt6-base-dev libgtest-dev libcli11-dev nlohmann-json3-dev rsync
    bash-completion fonts-liberation fonts-liberation2)
FURTHER_PACKAGES=(clang libclang-rt-14-dev googletest dosfstools fusefat libfuse3-dev fuse3)
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest xvfb xdotool zip unzip
    qt6-base-dev-tools ninja-build dpkg-dev nsis python3)
# CPack's DEB generator finds dependencies with dpkg-shlibdeps and file; then the validators
# (hardening-check comes with devscripts).
PACKAGE_PACKAGES=(dpkg-dev file desktop-file-utils appstream lintian man-db devscripts git strace xvfb)
# bench/run installs these: the timer, /usr/bin/time for peak memory, rsync (the peer of the join
# again onto its own output), and the tools to make the
# btrfs and XFS images it times small files on.
BENCH_PACKAGES=(hyperfine time btrfs-progs xfsprogs rsync)
# bench/share-run's: the share (libfuse3) and the peers it times there.
SHARE_BENCH_PACKAGES=(fuse3 libfuse3-dev rclone rsync bc)
WINDOWS_BUILD_DIR=${TANDREL_WINDOWS_BUILD_DIR:-build-windows}
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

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
    # An install cut short earlier (a package left half configured) would refuse every other.
    DEBIAN_FRONTEND=noninteractive $sudo dpkg --configure -a
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
        "${missing[@]}"
}

configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

configure_and_build() {
    configure "$@"
    cmake --build "$1" -j "$JOBS"
}

stage() { printf '\n==== %s ====\n' "$*"; }

# Desktops give a process 1,024 descriptors, and lower limits occur: the engine's suite must hold
# under far fewer, whatever the shapes of its trees.
low_descriptor_suite() {
    stage "The engine's suite under a limit of 64 open files"
    (ulimit -n 64 && ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" \
        -E '^tandrel-(form1|shell|source-list|startup|close)-tests$')
}

sanitizer_suite() {
    stage "The suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    configure_and_build build-sanitize -DTANDREL_SANITIZE=ON
    # Qt's and fontconfig's own allocations that live until exit are not ours to report.
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-sanitize --output-on-failure -j "$JOBS"
}

format_check() {
    stage "Formatting: clang-format over the tree"
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
    echo "every source file is formatted"
}

thread_suite() {
    stage "The engine's suite under ThreadSanitizer"
    configure_and_build build-tsan -DTANDREL_TSAN=ON -DTANDREL_BUILD_GUI=OFF
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build-tsan --output-on-failure -j "$JOBS"
}

# The fuzzer keeps one core busy for a fixed time, so it runs beside the Wine stages, which
# mostly wait on Wine and on the window; fuzz_end prints its report.
FUZZ_JOB=
FUZZ_DIR=
fuzz_start() {
    stage "The list-file fuzzer, built; ${FUZZ_SECONDS} s of it run beside what follows"
    CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTANDREL_BUILD_GUI=OFF -DTANDREL_FUZZ=ON >/dev/null
    cmake --build build-fuzz -j "$JOBS" --target tandrel-folder-list-fuzz
    FUZZ_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-fuzz.XXXXXX")
    mkdir "$FUZZ_DIR/corpus"
    cp tests/fuzz/corpus/* "$FUZZ_DIR/corpus/"
    ./build-fuzz/tests/tandrel-folder-list-fuzz "$FUZZ_DIR/corpus" \
        -max_total_time="$FUZZ_SECONDS" -max_len=4096 -print_final_stats=1 \
        >"$FUZZ_DIR/log" 2>&1 &
    FUZZ_JOB=$!
}

fuzz_end() {
    stage "The list-file fuzzer's report"
    local status=0
    wait "$FUZZ_JOB" || status=$?
    FUZZ_JOB=
    tail -n 12 "$FUZZ_DIR/log"
    [ "$status" -eq 0 ] || { echo "The fuzzer found a fault (exit status $status)" >&2; exit 1; }
    rm -rf "$FUZZ_DIR"
}

# Qt for Windows takes long to build the first time (cached afterwards), so it starts first and
# builds beside the other stages, at a lower priority; the Windows stages wait for it. In a
# session of its own, so that an interrupted test takes the whole build down with it.
QT_JOB=
QT_LOG=
qt_for_windows_start() {
    QT_LOG=$(mktemp "${TMPDIR:-/tmp}/tandrel-qt-windows.XXXXXX.log")
    setsid bash tools/build-qt-windows.sh >"$QT_LOG" 2>&1 &
    QT_JOB=$!
}

# Leaves the prefix of Qt for Windows in QT_PREFIX once it is there. Not in a subshell: only
# this shell can wait for its job.
qt_for_windows_wait() {
    if ! wait "$QT_JOB"; then
        QT_JOB=
        tail -n 40 "$QT_LOG" >&2
        echo "Qt for Windows did not build; the whole log: $QT_LOG" >&2
        return 1
    fi
    QT_JOB=
    grep 'built in' "$QT_LOG" || true
    QT_PREFIX=$(tail -n 1 "$QT_LOG")
    rm -f "$QT_LOG"
}

stop_background_jobs() {
    [ -n "$QT_JOB" ] && kill -- -"$QT_JOB" 2>/dev/null
    [ -n "$FUZZ_JOB" ] && kill "$FUZZ_JOB" 2>/dev/null
    return 0
}

# The time written into the packages: the last commit's, or else the newest changelog entry's.
source_date_epoch() {
    git log -1 --format=%ct 2>/dev/null ||
        date -d "$(sed -n 's/^ -- .*>  //p' packaging/changelog | head -n 1)" +%s
}

# What the packages hold (packaging/CMakeLists.txt installs it): the two programs, and the
# manual pages and changelog compressed. The rest it installs comes from the source tree.
PACKAGE_TARGETS=(tandrel tandrel-join tandrel-compressed-docs)

# Leaves the packages' paths in DEBS: tandrel-join's, then tandrel's. Built as a distribution
# builds it: without the home-page visit. It builds only what they hold (the suites would take
# most of the time), or with "everything" the whole tree, as the test run has its build folder.
# CPack's install step then builds nothing more (without SKIP_INSTALL_ALL_DEPENDENCY it builds
# all of it first).
debian_package() {
    # The archive members take their modes from the files CPack writes: a user whose umask is
    # 002 (a Debian user with a group of their own) must get the same bytes.
    umask 022
    install_missing "${PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(source_date_epoch)}
    export SOURCE_DATE_EPOCH
    configure "$BUILD_DIR" -DTANDREL_HOME_PAGE_VISITS=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
    if [ "${1:-}" = everything ]; then
        cmake --build "$BUILD_DIR" -j "$JOBS"
    else
        cmake --build "$BUILD_DIR" -j "$JOBS" --target "${PACKAGE_TARGETS[@]}"
    fi
    rm -f "$BUILD_DIR"/tandrel*.deb
    (cd "$BUILD_DIR" && cpack -G DEB >/dev/null)
    DEBS=("$BUILD_DIR"/tandrel-join_*.deb "$BUILD_DIR"/tandrel_*.deb)
}

package_suite() {
    stage "The Debian packages: validators, hardening, install, a join from the PATH, removal"
    debian_package everything
    bash tests/run-package "${DEBS[@]}"
}

# Prints the setup program's path, then the zip's.
windows_packages() {
    install_missing "${WINDOWS_PACKAGES[@]}"
    TANDREL_WINDOWS_BUILD_DIR=$WINDOWS_BUILD_DIR bash tools/package-windows.sh | tail -n 2
}

windows_suites() {
    local started=$SECONDS built setup zip qt
    stage "Qt for Windows (built once into ~/.cache/tandrel)"
    qt_for_windows_wait
    qt=$QT_PREFIX
    echo "Qt for Windows: $qt (waited $((SECONDS - started)) s for it)"
    stage "The whole program for Windows, its zip and its installer"
    built=$(windows_packages)
    setup=$(head -n 1 <<<"$built")
    zip=$(tail -n 1 <<<"$built")
    echo "$zip, $setup ($((SECONDS - started)) s so far)"
    stage "The Windows zip's licences and notices"
    bash tests/run-windows-notices "$zip" "$WINDOWS_BUILD_DIR/embedded-libraries.txt"
    stage "The suites for Windows: their build"
    # Every suite, built as the zip's programs are: against the same runtime DLLs.
    local suites
    suites=$(cmake --build "$WINDOWS_BUILD_DIR" --target help |
        sed -n 's/^\.\.\. \(tandrel-[a-z0-9-]*-tests\)$/\1/p')
    # shellcheck disable=SC2086 # one target name per word
    cmake --build "$WINDOWS_BUILD_DIR" -j "$JOBS" --target $suites
    fuzz_start
    stage "The engine's suite for Windows, under Wine"
    bash tests/run-windows --built "$WINDOWS_BUILD_DIR"
    stage "The window suites for Windows, under Wine"
    bash tests/run-windows-window "$WINDOWS_BUILD_DIR" "$qt"
    stage "The Windows zip, started under Wine"
    bash tests/run-windows-smoke "$zip"
    stage "The Windows installer: a silent install and uninstall under Wine"
    bash tests/run-windows-installer "$setup" "$zip"
    echo "Windows stages: $((SECONDS - started)) s"
}

case "${1:-}" in
run)
    install_missing "${PACKAGES[@]}"
    configure_and_build "$BUILD_DIR" -DTANDREL_HOME_PAGE_VISITS=ON
    exec "./$BUILD_DIR/tandrel"
    ;;
test)
    if [ -n "${TANDREL_QUICK:-}" ]; then
        install_missing "${PACKAGES[@]}"
    else
        # Everything at once: one download, and no apt-get beside the background Qt build.
        install_missing "${PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${FURTHER_PACKAGES[@]}" \
            "${WINDOWS_PACKAGES[@]}" clang-format
        trap stop_background_jobs EXIT
        qt_for_windows_start
    fi
    stage "The suite"
    configure_and_build "$BUILD_DIR" -DTANDREL_HOME_PAGE_VISITS=ON
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
    if [ -z "${TANDREL_QUICK:-}" ]; then
        low_descriptor_suite
        package_suite
        format_check
        sanitizer_suite
        thread_suite
        windows_suites
        fuzz_end
    fi
    ;;
windows)
    windows_packages
    ;;
package)
    debian_package
    printf '%s\n' "${DEBS[@]}"
    ;;
*)
    echo "usage: bash build.sh run|test|windows|package" >&2
    exit 2
    ;;
esac
