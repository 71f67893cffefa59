#!/bin/bash
# Runs the benchmarks of the shipped modules under Wine: the 32-bit host's
# tarvix.auf on 1, 2, 4 and 8 of the host stand-in's threads, then the
# successor's 64-bit tarvix.auf2 once per count with VARNEL_THREADS set, since
# its pool reads it once per process; each in a Wine prefix of its own under
# its build, made on the first run (Wine's first start takes seconds). With
# FOOTAGE (bench/footage.sh's folder) they time the camera footage too. Ends
# with the table of each by thread count, both against the plain pass on the
# host stand-in's threads in the 32-bit program, the only one with threads
# of the host's. `make bench` runs it after the native benchmark.
#
#   run_module_bench.sh [FOOTAGE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
footage=${1:+$(cd "$1" && pwd)}
figures=$(mktemp -d)
trap 'rm -rf "$figures"' EXIT

# run_bench PRESET BENCH MODULE [VARNEL_THREADS]: in a subshell, since each
# Wine environment sets its own architecture, which the preset names; its
# figures go to a file named as the module.
run_bench() (
    local build=$root/build/$1
    local bench=$build/bench/$2 module=$build/$3 prefix=$build/bench/wineprefix
    source "$root/tests/support/wine_env.sh" "$1"
    for artefact in "$bench" "$module"; do
        [ -f "$artefact" ] || fail "$artefact is missing: build the $1 preset first (make $1)"
    done
    command -v wine >/dev/null || fail "wine is not installed (scripts/install-deps.sh installs it)"
    make_wine_prefix "$prefix.log"
    [ -n "$footage" ] && export VARNEL_BENCH_FOOTAGE=$(winepath -w "$footage")
    [ -n "${4:-}" ] && export VARNEL_THREADS=$4
    wine "$bench" "$module" | tr -d '\r' | tee -a "$figures/$3"
)

run_bench win32 auf_module_bench.exe tarvix.auf
for threads in 1 2 4 8; do
    run_bench win64 auf2_module_bench.exe tarvix.auf2 "$threads"
done
for module in tarvix.auf tarvix.auf2; do
    echo
    echo "$module by thread count, ms per frame (speed-up over 1 thread):"
    { cat "$figures/$module"; grep '|plain remap, host threads|' "$figures/tarvix.auf"; } |
        bash "$root/bench/thread_table.sh"
done
