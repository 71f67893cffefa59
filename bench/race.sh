# Sourced by the scripts that time two ways of filtering the same clip: the
# clip, and rounds that run both one after the other, alternating which goes
# first so that neither always finds the cache warmed by the other.

# make_clip FILE FRAMES: a 1920x1080 8-bit 4:2:0 Y4M clip with noise, motion
# and a busy inset.
make_clip() {
    ffmpeg -v error -f lavfi -i "gradients=s=1920x1080:speed=0.02:rate=30:seed=7,format=yuv420p,noise=alls=8:allf=t+u" \
        -f lavfi -i "testsrc2=s=480x270:rate=30" \
        -filter_complex "[0:v][1:v]overlay=x=W-w-32:y=32,format=yuv420p" \
        -frames:v "$2" -f yuv4mpegpipe "$1"
}

# seconds COMMAND...: how long the command took, its output dropped.
seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# race ROUNDS NAME_A RUN_A NAME_B RUN_B [BEFORE]: prints each round's times and
# the medians, and leaves the medians in median_a and median_b. RUN_A and
# RUN_B are commands (functions) to run under `seconds`; BEFORE, when given,
# runs untimed before each of them (to remove what the last one wrote, say).
race() {
    local rounds=$1 name_a=$2 run_a=$3 name_b=$4 run_b=$5 before=${6:-:} a b times
    times=$(mktemp -d)
    printf '%-6s %10s %10s\n' round "$name_a" "$name_b"
    for round in $(seq 1 "$rounds"); do
        if [ $((round % 2)) -eq 1 ]; then
            "$before"
            a=$(seconds "$run_a")
            "$before"
            b=$(seconds "$run_b")
        else
            "$before"
            b=$(seconds "$run_b")
            "$before"
            a=$(seconds "$run_a")
        fi
        echo "$a" >>"$times/a"
        echo "$b" >>"$times/b"
        printf '%-6s %9.3fs %9.3fs\n' "$round" "$a" "$b"
    done
    median_a=$(median <"$times/a")
    median_b=$(median <"$times/b")
    rm -rf "$times"
    printf '%-6s %9.3fs %9.3fs\n' median "$median_a" "$median_b"
}
