#!/usr/bin/env bash
# tandrel-join's bash completion, loaded into bash-completion as the package installs it, asked
# what a user's Tab would be offered.
#   completion-test.sh COMPLETION_FILE
set -uo pipefail
. /usr/share/bash-completion/bash_completion
. "$1"
cd "$(mktemp -d)" || exit 1
trap 'rm -rf "$PWD"' EXIT
mkdir dirA dirB
touch list.txt

failures=0
offered() { # the words of a command line; the last is the one being completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _tandrel_join 2>/dev/null # compopt speaks up outside a real completion
    [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
}
expect() { # expected offer, then the command line
    local want=$1
    shift
    local got
    got=$(offered "$@")
    if [ "$got" != "$want" ]; then
        echo "FAIL: '$*' offered '$got', expected '$want'"
        failures=$((failures + 1))
    fi
}

expect '--dest= ' tandrel-join --de
expect '--list0= --list= ' tandrel-join --li
expect 'dirA dirB ' tandrel-join --dest di
expect '- dirA dirB list.txt ' tandrel-join --list ''
expect 'dirA dirB list.txt ' tandrel-join --exclude-from ''
expect 'list.txt ' tandrel-join --exclude-from=li
expect 'dirA dirB ' tandrel-join -d dirA ''
expect 'dirA dirB ' tandrel-join -d dirA dir
expect '--version ' tandrel-join --vers
expect '--same-name= ' tandrel-join --same
expect 'keep-both keep-first ' tandrel-join --same-name keep
expect 'keep-both keep-first ' tandrel-join --same-name=keep
expect '' tandrel-join -- --vers
[ "$failures" -eq 0 ] && echo "completion: all offers as expected"
exit "$failures"
