#!/bin/bash
# The filter in ffmpeg and in varnel by thread count, on the camera footage
# scaled to 1920x1080 (bench/footage.sh; scaled, it is smoother than real
# 1080p footage), 60 frames of 8-bit 4:2:0, default settings:
#  - `ffmpeg -vf frei0r=varnel` with the module's pool on 1 and 8 threads
#    (VARNEL_THREADS) and ffmpeg's own work on 1 and 8 (`-threads N
#    -filter_threads N`: the scale filter that ffmpeg puts before and after
#    the module, to RGBA and back, runs its slices on the filter threads; the
#    Y4M demuxer and muxer have none): the whole command's frames per second,
#    and the module's own time per call, which bench/frei0r_timer.cpp's
#    module of the same name takes between ffmpeg and it; beside them the
#    same command with the conversions alone (format=rgba,format=yuv420p);
#  - `varnel --threads N` for N = 1, 2, 4, 8.
# Each is the median of ROUNDS runs (default 3), reading the clip and writing
# to /dev/null.
#   bench/frei0r_threads.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-3}
varnel=build/native/varnel
module=$PWD/build/native/frei0r/varnel.so
timer=$PWD/build/native/bench/frei0r_timer
[ -x "$varnel" ] && [ -f "$module" ] && [ -f "$timer/varnel.so" ] ||
    { echo "run 'make native' first" >&2; exit 1; }
clip=$(bash bench/footage.sh)/footage_1920x1080.y4m
frames=60

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source bench/race.sh
# The timer and no other varnel.so: ffmpeg looks in HOME's folder too.
export FREI0R_PATH=$timer HOME=$work VARNEL_FREI0R_MODULE=$module

# ffmpeg_run THREADS FILTERS: ffmpeg's codecs and filters on THREADS threads.
ffmpeg_run() {
    ffmpeg -v error -y -threads "$1" -filter_threads "$1" -i "$clip" -vf "$2" -pix_fmt yuv420p \
        -f yuv4mpegpipe /dev/null 2>>"$work/timer.log"
}

# median_of COMMAND...: the median seconds of ROUNDS runs.
median_of() {
    for _ in $(seq 1 "$rounds"); do seconds "$@"; done | median
}

echo "clip: vtest.avi scaled to 1920x1080, 8-bit 4:2:0, $frames frames; median of $rounds runs"
printf '%-15s %-15s %9s %8s %15s %17s\n' VARNEL_THREADS "ffmpeg threads" seconds fps \
    "module ms/call" "conversions fps"
for ffmpeg_threads in 1 8; do
    conversions=$(median_of ffmpeg_run "$ffmpeg_threads" format=rgba,format=yuv420p)
    for pool in 1 8; do
        : >"$work/timer.log"
        export VARNEL_THREADS=$pool
        whole=$(median_of ffmpeg_run "$ffmpeg_threads" frei0r=varnel)
        unset VARNEL_THREADS
        call=$(awk '/^frei0r timer:/ { print $(NF - 3) }' "$work/timer.log" | median)
        printf '%-15s %-15s %8.3fs %8.1f %15.2f %17.1f\n' "$pool" "$ffmpeg_threads" "$whole" \
            "$(awk -v s="$whole" -v n=$frames 'BEGIN { print n / s }')" "$call" \
            "$(awk -v s="$conversions" -v n=$frames 'BEGIN { print n / s }')"
        echo "$pool $ffmpeg_threads $whole $call" >>"$work/figures"
    done
done
awk -v n=$frames '
    { whole[$1 " " $2] = $3; call[$1 " " $2] = $4 }
    END {
        printf "module call, 8 threads against 1: %.2fx (ffmpeg on 1 thread), %.2fx (ffmpeg on 8)\n",
            call["1 1"] / call["8 1"], call["1 8"] / call["8 8"]
        printf "whole command, all on 8 threads against all on 1: %.2fx the frames per second\n",
            whole["1 1"] / whole["8 8"]
    }' "$work/figures"

echo
echo "varnel --threads N on the same clip, default settings:"
for threads in 1 2 4 8; do
    s=$(median_of "$varnel" --quiet --threads "$threads" "$clip" /dev/null)
    awk -v t="$threads" -v s="$s" -v n=$frames \
        'BEGIN { printf "  --threads %d: %.3fs, %.1f fps\n", t, s, n / s }'
done
