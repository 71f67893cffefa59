#!/bin/bash
# scripts/dist.sh (the path in DIST_SCRIPT) with these arguments, and after
# what it writes more lines than a pipe holds: the way dist.sh's later lines
# reach a reader that has taken the first and gone when the machine is busy,
# every time rather than now and then.
#
#   DIST_SCRIPT=scripts/dist.sh dist_with_more_lines.sh [DIST.SH'S ARGUMENTS]
set -euo pipefail
bash "$DIST_SCRIPT" "$@"
seq 1 200000
