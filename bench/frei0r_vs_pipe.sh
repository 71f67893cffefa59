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

ffmpeg -v error -f lavfi -i "gradients=s=1920x1080:speed=0.02:rate=30:seed=7,format=yuv420p,noise=alls=8:allf=t+u" \
    -f lavfi -i "testsrc2=s=480x270:rate=30" \
    -filter_complex "[0:v][1:v]overlay=x=W-w-32:y=32,format=yuv420p" \
    -frames:v "$frames" -f yuv4mpegpipe "$work/in.y4m"

seconds() {
    local start end
    start=$(date +%s.%N)
    bash -o pipefail -c "$1" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

one_thread="-v error -y -threads 1 -filter_threads 1"
run_frei0r() {
    seconds "ffmpeg $one_thread -i '$work/in.y4m' -vf frei0r=varnel -pix_fmt yuv420p \
        -f yuv4mpegpipe '$work/frei0r.y4m'"
}
run_pipe() {
    seconds "ffmpeg $one_thread -i '$work/in.y4m' -f yuv4mpegpipe - | '$varnel' --quiet - - |
        ffmpeg $one_thread -f yuv4mpegpipe -i - -f yuv4mpegpipe '$work/pipe.y4m'"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "clip: 1920x1080, 8-bit 4:2:0, $frames frames; $rounds rounds"
printf '%-6s %10s %10s\n' round frei0r pipe
: >"$work/frei0r.times"
: >"$work/pipe.times"
for round in $(seq 1 "$rounds"); do
    # Alternate which goes first, so neither always finds the cache warmed by the other.
    if [ $((round % 2)) -eq 1 ]; then
        f=$(run_frei0r)
        p=$(run_pipe)
    else
        p=$(run_pipe)
        f=$(run_frei0r)
    fi
    echo "$f" >>"$work/frei0r.times"
    echo "$p" >>"$work/pipe.times"
    printf '%-6s %9.3fs %9.3fs\n' "$round" "$f" "$p"
done

f=$(median <"$work/frei0r.times")
p=$(median <"$work/pipe.times")
printf '%-6s %9.3fs %9.3fs\n' median "$f" "$p"
awk -v f="$f" -v p="$p" -v n="$frames" \
    'BEGIN { printf "ffmpeg -vf frei0r=varnel: %.1f fps; ffmpeg | varnel | ffmpeg: %.1f fps\n", n / f, n / p }'
