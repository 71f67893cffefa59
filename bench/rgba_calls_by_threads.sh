#!/bin/bash
# The successor's and the frei0r module's calls in the native benchmark, by
# thread count: their modules' pool reads VARNEL_THREADS once per process, so
# the benchmark runs once per count (1, 2, 4, 8) on the RGBA cases, with the
# plain pass on one thread and in bands on 1 and 8 threads beside them, and
# the table of all runs comes last; the core alone on the same pixels is in
# the full run. FOOTAGE is bench/footage.sh's folder; the best of
# REPETITIONS (default 2) counts.
#   bench/rgba_calls_by_threads.sh FOOTAGE [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/native/bench/varnel_bench
[ -x "$bench" ] || { echo "no $bench: run 'make native' first" >&2; exit 1; }
export VARNEL_BENCH_FOOTAGE=$1
figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
for threads in 1 2 4 8; do
    VARNEL_THREADS=$threads "$bench" --benchmark_repetitions="${2:-2}" --benchmark_min_time=0.1 \
        --benchmark_enable_random_interleaving=true \
        --benchmark_filter='BM_successor_call|BM_frei0r|BM_plain_remap/[0234]|BM_plain_remap_threads/[0234]/[18]/' |
        grep -v '^BM_' | tee -a "$figures"
done
echo
echo "The RGBA hosts' calls in process by VARNEL_THREADS, ms per frame (speed-up over 1 thread);"
echo "the plain pass on threads is the benchmark's own pool's, in bands:"
bash bench/thread_table.sh <"$figures"
