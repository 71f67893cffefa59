#!/bin/bash
# varnel's time against ffmpeg passing the same Y4M stream through an identity
# remap on one thread, on a 1920x1080 8-bit 4:2:0 clip: the two run one after
# the other, alternating, for several rounds, each reading a file and writing
# one. Prints each round and the ratio of the median times.
#   bench/speed_vs_ffmpeg.sh [FRAMES [ROUNDS]]    (defaults 60 and 5)
# VARNEL names the binary (default build/native/varnel); VARNEL_ARGS adds
# options to its command line.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-60}
rounds=${2:-5}
varnel=${VARNEL:-build/native/varnel}
[ -x "$varnel" ] || { echo "no $varnel: run 'make native' first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i "gradients=s=1920x1080:speed=0.02:rate=30:seed=7,format=yuv420p,noise=alls=8:allf=t+u" \
    -f lavfi -i "testsrc2=s=480x270:rate=30" \
    -filter_complex "[0:v][1:v]overlay=x=W-w-32:y=32,format=yuv420p" \
    -frames:v "$frames" -f yuv4mpegpipe "$work/in.y4m"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

run_varnel() {
    # shellcheck disable=SC2086  # VARNEL_ARGS is a list of options
    seconds "$varnel" --quiet ${VARNEL_ARGS:-} "$work/in.y4m" "$work/varnel.y4m"
}

run_ffmpeg() {
    seconds ffmpeg -v error -y -threads 1 -filter_threads 1 -f yuv4mpegpipe -i "$work/in.y4m" \
        -vf lutyuv=y=val:u=val:v=val -f yuv4mpegpipe "$work/ffmpeg.y4m"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "clip: 1920x1080, 8-bit 4:2:0, $frames frames; $rounds rounds"
printf '%-6s %10s %10s\n' round varnel ffmpeg
: >"$work/varnel.times"
: >"$work/ffmpeg.times"
for round in $(seq 1 "$rounds"); do
    # Alternate which goes first, so neither always finds the cache warmed by the other.
    if [ $((round % 2)) -eq 1 ]; then
        v=$(run_varnel)
        f=$(run_ffmpeg)
    else
        f=$(run_ffmpeg)
        v=$(run_varnel)
    fi
    echo "$v" >>"$work/varnel.times"
    echo "$f" >>"$work/ffmpeg.times"
    printf '%-6s %9.3fs %9.3fs\n' "$round" "$v" "$f"
done

v=$(median <"$work/varnel.times")
f=$(median <"$work/ffmpeg.times")
printf '%-6s %9.3fs %9.3fs\n' median "$v" "$f"
awk -v v="$v" -v f="$f" -v n="$frames" \
    'BEGIN { printf "varnel / ffmpeg: %.2f (%.1f fps against %.1f fps)\n", v / f, n / v, n / f }'
