#!/bin/bash
# Runs every check and test suite of make test, each even when one before it
# failed, so that one failure does not hide how the others stand; then fails
# if any did, naming them on the last line. A suite whose build fails could
# not run, so it counts as failed, and the others still run.
#
#   scripts/run_suites.sh [MAKE]   (MAKE: the make that runs the Makefile's
#                                   targets, by default make)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
make_cmd=${1:-make}

# One line a step: its name in the summary, the make target that builds what
# it runs (or -), and the one that runs it (or -). The native tests load the
# win32 and win64 builds' modules under Wine, so those are built before them.
steps=(
  "format check|-|format-check"
  "layering check|-|layering-check"
  "win32 build|win32|-"
  "win64 build|win64|-"
  "native tests|native|native-tests"
  "sanitizer tests|asan|asan-tests"
  "fuzzer|-|fuzz"
)

passed=()
failed=()
for step in "${steps[@]}"; do
  IFS='|' read -r name build run <<<"$step"
  echo "=== $name"
  if [ "$build" != - ] && ! "$make_cmd" --no-print-directory "$build"; then
    failed+=("$name$([ "$run" != - ] && echo " (its build failed)")")
  elif [ "$run" != - ] && ! "$make_cmd" --no-print-directory "$run"; then
    failed+=("$name")
  else
    passed+=("$name")
  fi
done

join() {
  local out=$1
  shift
  for name; do out+=", $name"; done
  echo "$out"
}
[ ${#passed[@]} -gt 0 ] && echo "passed: $(join "${passed[@]}")"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: $(join "${failed[@]}")"
  exit 1
fi
