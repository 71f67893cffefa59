#!/bin/bash
# Replays one sequence of processing calls through the native stand-in (the
# filter linked in) and through the Windows stand-in loading tarvix.auf under
# Wine. Every call must succeed in both, their outputs must be identical to
# the bit, and both must read the registration table as expected.
#
#   run_sequence.sh NAME WORK_DIR PREFIX MAKE_SEQUENCES NATIVE_STANDIN STANDIN MODULE EXPECTED_TABLE
set -uo pipefail
name=$1 work=$2 prefix=$3 make_sequences=$4 native=$5 standin=$6 module=$7 expected_table=$8
source "$(dirname "$0")/wine_env.sh"

mkdir -p "$work" && cd "$work" || fail "cannot enter $work"
"$make_sequences" "$name" calls.seq || fail "cannot write the sequence $name"

"$native" - calls.seq native.table native.results native.pixels 2>native.log ||
    fail "the native build: $(cat native.log)"
wine "$standin" "$module" calls.seq wine.table wine.results wine.pixels >wine.log 2>&1 ||
    fail "tarvix.auf under Wine: $(cat wine.log)"

for build in native wine; do
    diff -u "$expected_table" $build.table >$build.table.diff ||
        fail "the $build build's registration table is not the expected one:" \
            "$(cat $build.table.diff)"
done
diff native.results wine.results >results.diff ||
    fail "the calls under Wine differ from the native ones (< native, > Wine):" \
        "$(head -n 20 results.diff)"
cmp native.pixels wine.pixels || fail "the image areas under Wine differ from the native ones"

echo "$(wc -l <native.results) calls of '$name': Wine and native identical, every call succeeded"
rm -f calls.seq native.pixels wine.pixels
