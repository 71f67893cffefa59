#!/bin/bash
# Fails when varnel's manual page gives groff or man any warning or error
# (plain man -l exits 0 even on an undefined macro, so their output counts),
# or when its OPTIONS section and varnel --help do not name the same options.
#
#   tests/docs/check_man_page.sh PAGE VARNEL
set -uo pipefail
page=$1
varnel=$2

fail() {
    echo "man page: $*" >&2
    exit 1
}

[ -r "$page" ] || fail "cannot read $page"
for tool in groff man; do
    command -v "$tool" >/dev/null ||
        fail "$tool is not installed (apt-get install -y groff man-db, or make deps as root)"
done

# Every warning on; -z formats without writing anything.
if ! out=$(groff -man -ww -z "$page" 2>&1) || [ -n "$out" ]; then
    fail "groff -man -ww -z warns about $page:"$'\n'"$out"
fi
# As a reader's man shows it, at the width of a terminal.
if ! out=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || [ -n "$out" ]; then
    fail "man --warnings -l warns about $page:"$'\n'"$out"
fi

help=$("$varnel" --help) || fail "$varnel --help failed"
# The options as --help lists them: "  -q, --quiet ..." or "      --luma N ...".
help_options=$(sed -n -E 's/^ +(-[A-Za-z], )?(--[a-z][a-z-]*).*/\1\2/p' <<<"$help" |
    tr -d ',' | tr ' ' '\n' | grep . | sort -u)
[ -n "$help_options" ] || fail "found no options in $varnel --help"

# The options the page's OPTIONS section gives as tags: the line after each
# .TP, with roff's \- read as a hyphen.
page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed 's/\\-/-/g' |
    awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' |
    grep -o -E '(^|[^A-Za-z-])--?[A-Za-z][a-z-]*' | sed -E 's/^[^-]+//' | sort -u)
[ -n "$page_options" ] || fail "found no options in the OPTIONS section of $page"

faults=0
while IFS= read -r option; do
    grep -qxF -- "$option" <<<"$page_options" || {
        echo "man page: varnel --help lists $option, the page's OPTIONS do not" >&2
        faults=$((faults + 1))
    }
done <<<"$help_options"
while IFS= read -r option; do
    grep -qxF -- "$option" <<<"$help_options" || {
        echo "man page: the page's OPTIONS give $option, varnel --help does not" >&2
        faults=$((faults + 1))
    }
done <<<"$page_options"
[ $faults -eq 0 ] || exit 1
echo "man page: renders without a warning and gives the $(wc -l <<<"$help_options") options of --help"
