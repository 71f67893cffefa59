#!/bin/bash
# Configures a build folder as make does: quietly, showing CMake's output only
# when the configure fails, and never on top of what a failed one left.
#
#   scripts/configure.sh BUILD_DIR CMAKE_ARGS...
#   (runs cmake -B BUILD_DIR CMAKE_ARGS..., e.g. --preset win64)
#
# A configure that stops early, say because the compiler is not installed yet,
# still writes CMakeCache.txt, with CMAKE_CXX_FLAGS_RELEASE and its kin empty;
# every later configure keeps those entries, failed or not, and the build goes
# on without optimisation. So the stamp below is removed before each configure
# and written only after one succeeds, and a folder without it (a configure
# that failed or was interrupted, or a cache from before the stamp) loses its
# cache and CMakeFiles/ first, so that CMake starts afresh.
set -uo pipefail
if [ $# -lt 1 ]; then
  echo "usage: scripts/configure.sh BUILD_DIR CMAKE_ARGS..." >&2
  exit 2
fi
build_dir=$1
shift
stamp=$build_dir/configure.stamp

if [ ! -f "$stamp" ]; then
  rm -rf "$build_dir/CMakeCache.txt" "$build_dir/CMakeFiles" || exit 1
fi
rm -f "$stamp" || exit 1

out=$(mktemp) && err=$(mktemp) || exit 1
trap 'rm -f "$out" "$err"' EXIT
if cmake -B "$build_dir" "$@" >"$out" 2>"$err"; then
  # What CMake warns about is still worth seeing.
  cat "$err" >&2
  touch "$stamp"
else
  status=$?
  cat "$out" "$err" >&2
  echo "configure.sh: configuring $build_dir failed; the next configure starts it afresh" >&2
  exit $status
fi
