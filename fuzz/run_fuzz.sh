#!/bin/bash
# Runs the fuzzer for SECONDS over its corpus and seeds. Its talk goes to LOG:
# a run that finds nothing prints one line, one that finds something prints
# the whole log, with the input that broke the reader saved beside the log.
#
#   run_fuzz.sh FUZZER SECONDS CORPUS SEEDS LOG
set -uo pipefail
fuzzer=$1 seconds=$2 corpus=$3 seeds=$4 log=$5

"$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$(dirname "$log")/" "$corpus" "$seeds" >"$log" 2>&1
status=$?
if [ $status -ne 0 ]; then
    cat "$log"
    echo "fuzz: the fuzzer found a fault (status $status); see the log above" >&2
    exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
echo "fuzz: ${runs:-?} inputs in ${seconds} s, nothing found; corpus of" \
    "$(find "$corpus" -type f | wc -l) inputs, log in $log"
