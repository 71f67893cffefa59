#!/bin/bash
# varnel's time against ffmpeg passing the same Y4M stream through an identity
# remap, on a 1920x1080 8-bit 4:2:0 clip: the two run one after the other,
# alternating, for several rounds, each reading a file and writing one, which
# is removed (untimed) before each round so that every round writes a new
# file. Prints each round and the ratio of the median times: both on one
# thread, both on 4, then varnel on its default threads (the machine's
# cores, or VARNEL_THREADS) against ffmpeg on one.
#   bench/speed_vs_ffmpeg.sh [FRAMES [ROUNDS]]    (defaults 60 and 5)
# VARNEL names the binary (default build/native/varnel); VARNEL_ARGS adds
# options to its command line; CLIP names a 1920x1080 8-bit 4:2:0 Y4M clip
# to time instead of the generated one (bench/footage.sh makes one of camera
# footage), of which the first FRAMES are timed.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-60}
rounds=${2:-5}
varnel=${VARNEL:-build/native/varnel}
[ -x "$varnel" ] || { echo "no $varnel: run 'make native' first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source bench/race.sh
if [ -n "${CLIP:-}" ]; then
    ffmpeg -v error -f yuv4mpegpipe -i "$CLIP" -frames:v "$frames" -f yuv4mpegpipe "$work/in.y4m"
    clip="$CLIP"
else
    make_clip "$work/in.y4m" "$frames"
    clip="generated"
fi

# Each writes a file of its own, which neither finds there.
remove_outputs() { rm -f "$work/varnel.y4m" "$work/ffmpeg.y4m"; }

varnel_threads=() ffmpeg_threads=1
run_varnel() {
    # shellcheck disable=SC2086  # VARNEL_ARGS is a list of options
    "$varnel" --quiet "${varnel_threads[@]}" ${VARNEL_ARGS:-} "$work/in.y4m" "$work/varnel.y4m"
}

run_ffmpeg() {
    ffmpeg -v error -y -threads "$ffmpeg_threads" -filter_threads "$ffmpeg_threads" \
        -f yuv4mpegpipe -i "$work/in.y4m" -vf lutyuv=y=val:u=val:v=val -f yuv4mpegpipe \
        "$work/ffmpeg.y4m"
}

echo "clip: 1920x1080, 8-bit 4:2:0 ($clip), $frames frames; $rounds rounds"
for threads in 1 4 default; do
    if [ "$threads" = default ]; then
        varnel_threads=() ffmpeg_threads=1
        echo "varnel on its default threads, ffmpeg on 1"
    else
        varnel_threads=(--threads "$threads") ffmpeg_threads=$threads
        echo "$threads thread(s) each"
    fi
    race "$rounds" varnel run_varnel ffmpeg run_ffmpeg remove_outputs
    awk -v v="$median_a" -v f="$median_b" -v n="$frames" \
        'BEGIN { printf "varnel / ffmpeg: %.2f (%.1f fps against %.1f fps)\n", v / f, n / v, n / f }'
done
