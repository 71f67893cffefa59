#!/bin/bash
# The filter inside ffmpeg as the frei0r module against varnel in a Y4M pipe
# between two ffmpegs, on the same 1920x1080 8-bit 4:2:0 clip, each reading a
# Y4M file and writing one, every ffmpeg on one thread, default settings.
# The two run one after the other, alternating, for several rounds; prints
# each round and the frames per second of the median times.
#   bench/frei0r_vs_pipe.sh [FRAMES [ROUNDS]]    (defaults 60 and 5)
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-60}
rounds=${2:-5}
varnel=build/native/varnel
module=build/native/frei0r
[ -x "$varnel" ] && [ -f "$module/varnel.so" ] || { echo "run 'make native' first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The build's module and no other: ffmpeg looks in HOME's folder too.
export FREI0R_PATH=$PWD/$module HOME=$work

source bench/race.sh
make_clip "$work/in.y4m" "$frames"

one_thread=(-v error -y -threads 1 -filter_threads 1)
run_frei0r() {
    ffmpeg "${one_thread[@]}" -i "$work/in.y4m" -vf frei0r=varnel -pix_fmt yuv420p \
        -f yuv4mpegpipe "$work/frei0r.y4m"
}
run_pipe() {
    ffmpeg "${one_thread[@]}" -i "$work/in.y4m" -f yuv4mpegpipe - | "$varnel" --quiet - - |
        ffmpeg "${one_thread[@]}" -f yuv4mpegpipe -i - -f yuv4mpegpipe "$work/pipe.y4m"
}

echo "clip: 1920x1080, 8-bit 4:2:0, $frames frames; $rounds rounds"
race "$rounds" frei0r run_frei0r pipe run_pipe
awk -v f="$median_a" -v p="$median_b" -v n="$frames" \
    'BEGIN { printf "ffmpeg -vf frei0r=varnel: %.1f fps; ffmpeg | varnel | ffmpeg: %.1f fps\n", n / f, n / p }'
