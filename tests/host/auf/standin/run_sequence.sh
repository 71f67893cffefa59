#!/bin/bash
# Replays one sequence of processing calls through the native stand-in (the
# filter linked in) and through the Windows stand-in loading tarvix.auf under
# Wine, both on the host threads VARNEL_STANDIN_THREADS sets. Every call must
# succeed in both, their outputs must be identical to the bit and to the
# native one on one thread, and both must read the registration table as
# expected.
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
# Both ran on the host threads VARNEL_STANDIN_THREADS sets; the pixels must be
# those of one thread.
threads=${VARNEL_STANDIN_THREADS:-1}
VARNEL_STANDIN_THREADS=1 "$native" - calls.seq one.table one.results one.pixels 2>one.log ||
    fail "the native build on one thread: $(cat one.log)"
cmp one.pixels wine.pixels || fail "the pixels on $threads host threads differ from one thread's"
echo "$(wc -l <native.results) calls of '$name' on $threads host threads: Wine, native and" \
    "one thread identical, every call succeeded"
rm -f calls.seq native.pixels wine.pixels one.pixels
