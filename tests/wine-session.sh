# Sourced by the scripts that run the Windows build under Wine: a throw-away Wine prefix, an
# X server of its own when a window must be drawn, time limits on everything that could hang,
# and nothing left running afterwards.

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# No debug chatter, and no offer to install Mono or Gecko when Wine makes its prefix.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

session_xvfb_pid=
session_prefix=

session_end() {
    if [ -n "$session_prefix" ]; then
        WINEPREFIX=$session_prefix timeout 20 "$wineserver" -k 2>/dev/null || true
        rm -rf "$session_prefix"
    fi
    [ -n "$session_xvfb_pid" ] && kill "$session_xvfb_pid" 2>/dev/null || true
    session_prefix=
    session_xvfb_pid=
}
trap session_end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Where the mingw-w64 runtime DLLs lie (libstdc++, libgcc, winpthread), for a build that
# shares them rather than linking them in; Wine's Z: drive is the Unix root. Extra folders
# (Windows paths) come first.
session_runtime_path() {
    local target=x86_64-w64-mingw32 gcc_dlls
    gcc_dlls=$(dirname "$($target-g++-posix -print-libgcc-file-name)")
    export WINEPATH="${1:+$1;}Z:$gcc_dlls;Z:/usr/$target/lib"
}

# A fresh prefix: the registry holds nothing of an earlier run. Wine would give every name
# beginning with "." the hidden attribute, which Windows does not: it is told not to, so that a
# hidden folder is one the program (or a test) marked so.
session_fresh_prefix() {
    session_prefix=$(mktemp -d "${TMPDIR:-/tmp}/tandrel-wine.XXXXXX")
    export WINEPREFIX=$session_prefix
    if ! timeout -k 10 300 "$wine" wineboot --init >/dev/null 2>&1; then
        echo "Wine could not set up a prefix in $WINEPREFIX within 300 s" >&2
        return 1
    fi
    timeout 60 "$wine" reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null 2>&1 ||
        { echo "Wine could not be told to show names beginning with \".\"" >&2; return 1; }
    timeout 60 "$wineserver" -w || true
}

# An X server on the first free display, 1280 x 1024.
session_xvfb() {
    local display=90
    while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    session_xvfb_pid=$!
    for _ in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$display" ] && break
        sleep 0.1
    done
    if ! [ -e "/tmp/.X11-unix/X$display" ]; then
        echo "Xvfb did not start on :$display" >&2
        return 1
    fi
    export DISPLAY=":$display"
}

# Runs a Windows program with a time limit: session_run SECONDS PROGRAM [ARGUMENTS...]
session_run() {
    local seconds=$1
    shift
    local status=0
    timeout -k 10 "$seconds" "$wine" "$@" || status=$?
    [ "$status" -eq 124 ] && echo "Timed out after $seconds s: $*" >&2
    return "$status"
}
