#!/bin/bash
# Makes the 64-bit Wine prefix that the Windows host stand-in runs in, once
# (Wine's first start takes seconds, later ones a fraction of a second), and
# shows that a 64-bit Windows program starts in it.
#
#   prepare_wine.sh PREFIX MODULE STANDIN
set -uo pipefail
prefix=$1 module=$2 standin=$3
source "$(dirname "$0")/wine_env.sh"

for artefact in "$module" "$standin"; do
    [ -f "$artefact" ] || fail "$artefact is missing: build the win64 preset first (make win64)"
done
command -v wine >/dev/null ||
    fail "wine is not installed, so the 64-bit module cannot be loaded here;" \
        "install wine and wine64 (scripts/install-deps.sh does)"

log=$prefix.log
if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    wineboot --init >"$log" 2>&1 || fail "wineboot could not make a Wine prefix: $(tail -n 5 "$log")"
fi
# Without arguments the stand-in prints its usage and exits with 2.
wine "$standin" >"$log" 2>&1
status=$?
[ $status -eq 2 ] && grep -q "usage: auf2_host_standin" "$log" ||
    fail "Wine cannot run a 64-bit Windows program here (exit status $status;" \
        "is wine64 installed?): $(tail -n 5 "$log")"
echo "Wine runs 64-bit Windows programs in $prefix"
