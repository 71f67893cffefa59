#!/bin/bash
# Camera footage for the benchmarks beside their synthetic frames: the first
# frames of vtest.avi (Debian's opencv-doc: a fixed camera over a street,
# 768x576, 10 fps), scaled by ffmpeg to 1920x1080 and 3840x2160, as raw 8-bit
# 4:4:4 planes (Y, Cb, Cr, a frame after another) that the benchmarks read,
# and at 1080p as an 8-bit 4:2:0 Y4M clip for ffmpeg and varnel. Made once
# into FOLDER (default build/bench/footage) and kept there; prints FOLDER.
# Scaling makes the footage smoother than real 1080p or 4K footage, whose
# own noise and detail reach down to single pixels.
#
#   bench/footage.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build/bench/footage}
source=$(dpkg -L opencv-doc 2>/dev/null | grep '/vtest\.avi$') || true
source=${source%%$'\n'*}
[ -f "$source" ] || {
    echo "no vtest.avi: install opencv-doc (scripts/install-deps.sh bench)" >&2
    exit 1
}
mkdir -p "$folder"

# make_file FILE FRAMES SIZE FORMAT MUXER: written beside and renamed when done,
# so that an interrupted run leaves no half file to be taken as made.
make_file() {
    [ -f "$folder/$1" ] && return
    ffmpeg -v error -y -i "$source" -frames:v "$2" -vf "scale=$3:flags=bicubic,format=$4" \
        -f "$5" "$folder/$1.part"
    mv "$folder/$1.part" "$folder/$1"
}
make_file footage_1920x1080.yuv 32 1920x1080 yuv444p rawvideo
make_file footage_3840x2160.yuv 8 3840x2160 yuv444p rawvideo
make_file footage_1920x1080.y4m 60 1920x1080 yuv420p yuv4mpegpipe
echo "$folder"
