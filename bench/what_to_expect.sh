#!/bin/bash
# What Varnel does to real footage, beside two of ffmpeg's denoisers: how
# steady the still area stays (the mean change of luma from frame to frame,
# in 8-bit codes, over the pixels whose source luma spans at most SPAN codes
# over the clip), how far each result is from the source (ffmpeg's psnr), what
# it costs or saves at x264 CRF 23 (-preset medium, one thread, so that the
# sizes repeat), and how long each filter took on one thread.
#
#   bench/what_to_expect.sh FOOTAGE [FRAMES [SPAN]] [-- "VARNEL OPTIONS" ...]
#
# FRAMES (200) are taken from the start of FOOTAGE as 8-bit 4:2:0. varnel
# runs at its defaults, then once for each quoted set of options after --.
# hqdn3d and atadenoise run at their defaults. VARNEL names the varnel to run
# (this checkout's build/native/varnel by default); CXX builds the helper.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench/race.sh
source "$here/race.sh"

[ $# -ge 1 ] || { echo "usage: $0 FOOTAGE [FRAMES [SPAN]] [-- \"VARNEL OPTIONS\" ...]" >&2; exit 2; }
footage=$1
shift
frames=200 span=8
if [ $# -gt 0 ] && [ "$1" != "--" ]; then frames=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then span=$1; shift; fi
[ $# -gt 0 ] && shift
settings=("" "$@")
varnel=${VARNEL:-$here/../build/native/varnel}
[ -x "$varnel" ] || { echo "no varnel at $varnel: make native, or set VARNEL" >&2; exit 1; }
[ -f "$footage" ] || { echo "cannot read $footage" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-c++}" -O2 -std=c++20 -o "$work/still_area" "$here/still_area.cpp"

ffmpeg -nostdin -v error -i "$footage" -map 0:v:0 -frames:v "$frames" -pix_fmt yuv420p \
    -f yuv4mpegpipe "$work/source.y4m"
read -r width height < <(head -n 1 "$work/source.y4m" | sed -E 's/.* W([0-9]+) H([0-9]+) .*/\1 \2/')
echo "footage: $(basename "$footage"), ${width}x$height, $frames frames; the still area's luma spans at most $span codes"

# The streams, each made by a command of its own and timed.
names=(source) files=("$work/source.y4m") times=("")
# On one thread, as ffmpeg's filters are.
run_varnel() { "$varnel" -q --threads 1 "$@" "$work/source.y4m" "$work/$stream.y4m"; }
run_ffmpeg() {
    ffmpeg -nostdin -v error -threads 1 -filter_threads 1 -f yuv4mpegpipe -i "$work/source.y4m" \
        -vf "$1" -f yuv4mpegpipe "$work/$stream.y4m"
}
index=0
for options in "${settings[@]}"; do
    stream=varnel$index
    # shellcheck disable=SC2086 # the options are words
    times+=("$(seconds run_varnel $options)")
    names+=("varnel ${options:-(defaults)}") files+=("$work/$stream.y4m")
    index=$((index + 1))
done
for filter in hqdn3d atadenoise; do
    stream=$filter
    times+=("$(seconds run_ffmpeg "$filter")")
    names+=("ffmpeg $filter (defaults)") files+=("$work/$stream.y4m")
done

steadiness=$("$work/still_area" "$span" "${files[@]}")
echo "${steadiness%%$'\n'*}"
echo
echo "| stream | mean abs. ΔY, still area | PSNR Y / all (dB) | x264 CRF 23 | size against the source | filter time |"
echo "|---|---|---|---|---|---|"
source_size=
for i in "${!files[@]}"; do
    file=${files[$i]}
    delta=$(grep -F "$file " <<<"$steadiness" | awk '{ print $2 }')
    if [ "$i" -eq 0 ]; then
        psnr="—"
    else
        psnr=$(ffmpeg -nostdin -hide_banner -nostats -f yuv4mpegpipe -i "$file" -f yuv4mpegpipe \
            -i "$work/source.y4m" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
            sed -n -E 's/.*PSNR y:([0-9.]+) .* average:([0-9.]+) .*/\1 \2/p' |
            awk '{ printf "%.1f / %.1f", $1, $2 }')
    fi
    size=$(ffmpeg -nostdin -v error -f yuv4mpegpipe -i "$file" -c:v libx264 -crf 23 \
        -preset medium -threads 1 -f h264 - | wc -c)
    [ -n "$source_size" ] || source_size=$size
    change=$(awk -v a="$size" -v b="$source_size" 'BEGIN { printf "%+.1f %%", 100 * (a - b) / b }')
    time=${times[$i]:+$(awk -v t="${times[$i]}" 'BEGIN { printf "%.2f s", t }')}
    echo "| ${names[$i]} | $delta | $psnr | $size bytes | $change | ${time:-—} |"
done
