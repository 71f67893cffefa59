#!/bin/bash
# Makes the Wine prefix that a Windows host stand-in runs in, and shows
# that a Windows program of the architecture (win32 or win64) starts in it:
# the stand-in, which without arguments prints its usage and exits with 2.
#
#   prepare_wine.sh ARCH PREFIX STANDIN MODULE
set -uo pipefail
arch=$1 prefix=$2 standin=$3 module=$4
source "$(dirname "$0")/wine_env.sh" "$arch"
bits=${arch#win}
wine_package=$([ "$arch" = win32 ] && echo wine32:i386 || echo wine64)

for artefact in "$module" "$standin"; do
    [ -f "$artefact" ] || fail "$artefact is missing: build the $arch preset first (make $arch)"
done
command -v wine >/dev/null ||
    fail "wine is not installed, so the $bits-bit module cannot be loaded here;" \
        "install wine and $wine_package (scripts/install-deps.sh does)"

log=$prefix.log
make_wine_prefix "$log"
wine "$standin" >"$log" 2>&1
status=$?
[ $status -eq 2 ] && grep -q "usage: $(basename "$standin" .exe) " "$log" ||
    fail "Wine cannot run a $bits-bit Windows program here (exit status $status;" \
        "is $wine_package installed?): $(tail -n 5 "$log")"
echo "Wine runs $bits-bit Windows programs in $prefix"
