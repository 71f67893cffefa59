#!/bin/bash
# Makes the Wine prefix that the Windows host stand-in runs in, once (Wine's
# first start takes seconds, later ones a fraction of a second), and shows
# that a 32-bit Windows program starts in it.
#
#   prepare_wine.sh PREFIX MODULE STANDIN
set -uo pipefail
prefix=$1 module=$2 standin=$3
source "$(dirname "$0")/wine_env.sh"

for artefact in "$module" "$standin"; do
    [ -f "$artefact" ] || fail "$artefact is missing: build the win32 preset first (make win32)"
done
command -v wine >/dev/null ||
    fail "wine is not installed, so the Windows module cannot be loaded here;" \
        "install wine and wine32:i386 (scripts/install-deps.sh does)"

log=$prefix.log
if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    wineboot --init >"$log" 2>&1 || fail "wineboot could not make a Wine prefix: $(tail -n 5 "$log")"
fi
# Without arguments the stand-in prints its usage and exits with 2.
wine "$standin" >"$log" 2>&1
status=$?
[ $status -eq 2 ] && grep -q "usage: host_standin" "$log" ||
    fail "Wine cannot run a 32-bit Windows program here (exit status $status): $(tail -n 5 "$log")"
echo "Wine runs 32-bit Windows programs in $prefix"
