#!/bin/bash
# Runs each fuzzer for SECONDS over its corpus and seeds, one after another,
# each even when one before it found something. A fuzzer's FOLDER holds its
# seeds/ and corpus/, and its talk goes to fuzz.log there: a run that finds
# nothing prints one line, one that finds something prints the whole log and
# the input that broke it, saved in the folder. Fails if any found something.
#
#   run_fuzz.sh SECONDS FUZZER FOLDER [FUZZER FOLDER]...
set -uo pipefail
seconds=$1
shift
found=0
while [ $# -ge 2 ]; do
    fuzzer=$1 folder=$2
    shift 2
    name=$(basename "$fuzzer")
    log=$folder/fuzz.log
    "$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$folder/" "$folder/corpus" "$folder/seeds" >"$log" 2>&1
    status=$?
    if [ $status -ne 0 ]; then
        cat "$log"
        sed -n 's/^.*Test unit written to //p' "$log" | while IFS= read -r input; do
            echo "fuzz: the input that $name saved, $input (run it again: $fuzzer $input):"
            od -A d -t x1 "$input"
        done
        echo "fuzz: $name found a fault (status $status); see its log above" >&2
        found=1
        continue
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $name: ${runs:-?} inputs in ${seconds} s, nothing found; corpus of" \
        "$(find "$folder/corpus" -type f | wc -l) inputs, log in $log"
done
exit $found
