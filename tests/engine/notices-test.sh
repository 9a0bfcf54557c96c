#!/usr/bin/env bash
# Every header-only library the build compiles into the programs has its notice: a paragraph of
# the Debian copyright file for the folder the build copied it to, with its licence's text and
# every copyright line its headers carry (SPDX-FileCopyrightText); and, given the Windows
# notices, a section there too, with those lines. The headers are the copy in the build folder
# that holds EMBEDDED_LIST.
#   notices-test.sh EMBEDDED_LIST COPYRIGHT [THIRD-PARTY-NOTICES.txt]
set -uo pipefail
list=$1 copyright=$2 windows=${3:-}
failures=0
fail() {
    echo "notices: $*" >&2
    failures=$((failures + 1))
}
[ -s "$list" ] || fail "the build recorded no embedded library in $list"
while IFS=$'\t' read -r name folder package; do
    paragraph=$(awk -v files="Files: $folder/*" '$0 == files {on = 1} on && /^$/ {exit} on' \
        "$copyright")
    if [ -z "$paragraph" ]; then
        fail "$(basename "$copyright") has no paragraph \"Files: $folder/*\" for $name ($package)"
        continue
    fi
    licence=$(sed -n 's/^License: //p' <<<"$paragraph")
    grep -q "^Copyright: ." <<<"$paragraph" || fail "$name: no Copyright line"
    [ -n "$licence" ] || fail "$name: no License line"
    grep -qxF "License: $licence" "$copyright" && [ "$(grep -cxF "License: $licence" "$copyright")" -ge 2 ] ||
        fail "$name: the text of licence $licence is not in $(basename "$copyright")"
    section=
    if [ -n "$windows" ]; then
        section=$(awk -v head="$name (compiled into tandrel-join.exe)" \
            'index($0, head) == 1 {on = 1; next} on && /^----------/ {exit} on' "$windows")
        [ -n "$section" ] || fail "$(basename "$windows") has no section for $name"
    fi
    headers=$(dirname "$list")/$folder
    [ -d "$headers" ] || fail "$name: no headers in $headers"
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        grep -qF "$line" <<<"$paragraph" ||
            fail "$(basename "$copyright"): $name lacks the copyright line \"$line\""
        [ -z "$windows" ] || grep -qF "$line" <<<"$section" ||
            fail "$(basename "$windows"): $name lacks the copyright line \"$line\""
    done < <(grep -rh 'SPDX-FileCopyrightText:' "$headers" 2>/dev/null |
        sed 's/.*SPDX-FileCopyrightText:[[:space:]]*//; s/[[:space:]]*$//' | sort -u)
done <"$list"
[ "$failures" -eq 0 ] && echo "notices: every embedded library has its notice"
exit "$failures"
