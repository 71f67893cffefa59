#!/bin/bash
# Runs the benchmarks of the shipped modules under Wine: the 32-bit host's
# tarvix.auf, then the successor's 64-bit tarvix.auf2, each in a Wine prefix
# of its own under its build, made on the first run (Wine's first start takes
# seconds). `make bench` runs it after the native benchmark.
#
#   run_module_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# run_bench PRESET BENCH MODULE: in a subshell, since each Wine environment
# sets its own architecture, which the preset names.
run_bench() (
    local build=$root/build/$1
    local bench=$build/bench/$2 module=$build/$3 prefix=$build/bench/wineprefix
    source "$root/tests/support/wine_env.sh" "$1"
    for artefact in "$bench" "$module"; do
        [ -f "$artefact" ] || fail "$artefact is missing: build the $1 preset first (make $1)"
    done
    command -v wine >/dev/null || fail "wine is not installed (scripts/install-deps.sh installs it)"
    make_wine_prefix "$prefix.log"
    wine "$bench" "$module"
)

run_bench win32 auf_module_bench.exe tarvix.auf
run_bench win64 auf2_module_bench.exe tarvix.auf2
