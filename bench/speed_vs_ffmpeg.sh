#!/bin/bash
# varnel's time against ffmpeg passing the same Y4M stream through an identity
# remap on one thread, on a 1920x1080 8-bit 4:2:0 clip: the two run one after
# the other, alternating, for several rounds, each reading a file and writing
# one. Prints each round and the ratio of the median times; then the same
# with both given 4 threads.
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

source bench/race.sh
make_clip "$work/in.y4m" "$frames"

threads=1

run_varnel() {
    # shellcheck disable=SC2086  # VARNEL_ARGS is a list of options
    "$varnel" --quiet --threads "$threads" ${VARNEL_ARGS:-} "$work/in.y4m" "$work/varnel.y4m"
}

run_ffmpeg() {
    ffmpeg -v error -y -threads "$threads" -filter_threads "$threads" -f yuv4mpegpipe \
        -i "$work/in.y4m" -vf lutyuv=y=val:u=val:v=val -f yuv4mpegpipe "$work/ffmpeg.y4m"
}

echo "clip: 1920x1080, 8-bit 4:2:0, $frames frames; $rounds rounds"
for threads in 1 4; do
    echo "$threads thread(s) each"
    race "$rounds" varnel run_varnel ffmpeg run_ffmpeg
    awk -v v="$median_a" -v f="$median_b" -v n="$frames" \
        'BEGIN { printf "varnel / ffmpeg: %.2f (%.1f fps against %.1f fps)\n", v / f, n / v, n / f }'
done
