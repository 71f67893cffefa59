#!/bin/bash
# Runs the benchmark of the shipped module under Wine, in a Wine prefix of
# its own under the win32 build, made on the first run (Wine's first start
# takes seconds). `make bench` runs it after the native benchmark.
#
#   run_module_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
win32=$root/build/win32
prefix=$win32/bench/wineprefix
source "$root/tests/support/wine_env.sh" win32

bench=$win32/bench/auf_module_bench.exe module=$win32/tarvix.auf
for artefact in "$bench" "$module"; do
    [ -f "$artefact" ] || fail "$artefact is missing: build the win32 preset first (make win32)"
done
command -v wine >/dev/null || fail "wine is not installed (scripts/install-deps.sh installs it)"
if [ ! -f "$prefix/system.reg" ]; then
    rm -rf "$prefix"
    wineboot --init >"$prefix.log" 2>&1 || fail "wineboot could not make a Wine prefix: $(tail -n 5 "$prefix.log")"
fi
wine "$bench" "$module"
# The successor host's 64-bit tarvix.auf2 is to be timed here the same way:
# a program of its own over bench/module_bench.h, built for 64-bit Windows,
# run in a 64-bit prefix beside this one.
