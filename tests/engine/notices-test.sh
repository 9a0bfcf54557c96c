#!/usr/bin/env bash
# Every header-only library the build compiles into the programs has its notice: a paragraph of
# the Debian copyright file for the folder the build copied it to, with its licence's text; and,
# given the Windows notices, a section there too.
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
    if [ -n "$windows" ]; then
        grep -qF "$name (compiled into tandrel-join.exe)" "$windows" ||
            fail "$(basename "$windows") has no section for $name"
    fi
done <"$list"
[ "$failures" -eq 0 ] && echo "notices: every embedded library has its notice"
exit "$failures"
