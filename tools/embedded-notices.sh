#!/usr/bin/env bash
# The notices of the header-only libraries a build compiled into tandrel-join, for the Windows
# zip: each library's Debian copyright file, then every copyright line its headers carry
# (SPDX-FileCopyrightText), read from the copy the build compiled, since the Debian file may
# lack some of them.
#   embedded-notices.sh BUILD_DIR
set -euo pipefail
build_dir=${1:?the build folder}
while IFS=$'\t' read -r library folder package; do
    printf '\n%s\n%s (compiled into tandrel-join.exe), from Debian'"'"'s %s:\n\n' \
        "--------------------------------------------------------------------------------" \
        "$library" "$package"
    cat "/usr/share/doc/$package/copyright"
    lines=$({ grep -rh 'SPDX-FileCopyrightText:' "$build_dir/$folder" || true; } |
        sed 's/.*SPDX-FileCopyrightText:[[:space:]]*//; s/[[:space:]]*$//' | sort -u)
    if [ -n "$lines" ]; then
        printf '\nThe copyright lines its headers carry:\n'
        sed 's/^/ /' <<<"$lines"
    fi
done <"$build_dir/embedded-libraries.txt"
