#!/bin/bash
# Replays one sequence of processing calls through the native stand-in (the
# filter linked in) and through the Windows stand-in loading tarvix.auf under
# Wine. Every call must succeed in both, their outputs must be identical to
# the bit, and both must read the registration table as expected.
#
#   run_sequence.sh NAME WORK_DIR PREFIX MAKE_SEQUENCES NATIVE_STANDIN STANDIN MODULE EXPECTED_TABLE
set -uo pipefail
name=$1 work=$2 prefix=$3 make_sequences=$4 native=$5 standin=$6 module=$7 expected_table=$8
support=$(dirname "$0")/../../../support
source "$support/wine_env.sh" win32
source "$support/same_as_native.sh"

mkdir -p "$work" && cd "$work" || fail "cannot enter $work"
"$make_sequences" "$name" calls.seq || fail "cannot write the sequence $name"

same_as_native "$native" "$standin" "$module" calls.seq "$expected_table"
echo "$(wc -l <native.results) calls of '$name': Wine and native identical, every call succeeded"
rm -f calls.seq native.pixels wine.pixels
