#!/bin/bash
# Builds varnel alone and runs it on a sample clip made from ffmpeg's own
# sources: a slowly drifting colour gradient under fresh noise every frame,
# where merging shows in the smooth areas and the time axis in the flicker it
# holds still, with a test pattern in one corner. The clip is the same on every
# run, and with the same ffmpeg on every machine: x264's output depends on its
# thread count, which is fixed.
# Writes demo/source.mp4, demo/filtered.mp4, demo/preview.png and
# demo/stats.txt, and ends saying where varnel is and which files to open.
# JOBS is the number of compilers at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh demo
bash scripts/configure.sh build/demo --preset demo
cmake --build --preset demo -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"
varnel=build/demo/varnel

# The gradient is drawn small and scaled up, which keeps it smooth and quick.
gradient="nullsrc=s=320x180:rate=30,format=yuv444p"
gradient+=",geq=lum='50+120*(X+0.8*Y+12*T)/520':cb='128+36*sin((X-8*T)/90)':cr='128+36*cos((Y+6*T)/70)'"
gradient+=",scale=1280:720:flags=bicubic,format=yuv420p,noise=alls=8:allf=t+u"

mkdir -p demo
echo "Making the sample clip: demo/source.mp4"
ffmpeg -v error -y \
    -f lavfi -i "$gradient" \
    -f lavfi -i "testsrc2=s=320x180:rate=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -filter_complex "[0:v][1:v]overlay=x=W-w-24:y=24:shortest=1,format=yuv420p[v]" \
    -map "[v]" -map 2:a -t 4 -c:v libx264 -crf 18 -preset veryfast -threads 4 -c:a aac \
    demo/source.mp4

echo "Filtering it: demo/filtered.mp4, demo/preview.png, demo/stats.txt"
ffmpeg -v error -i demo/source.mp4 -f yuv4mpegpipe - |
    "$varnel" --stats --preview 60:demo/preview.png - - 2>demo/stats.txt |
    ffmpeg -v error -y -f yuv4mpegpipe -i - -i demo/source.mp4 -map 0:v -map '1:a?' \
        -c:v libx264 -crf 18 -preset veryfast -threads 4 -c:a copy demo/filtered.mp4

tail -n 1 demo/stats.txt
cat <<EOF
varnel is at $varnel. Open demo/preview.png (frame 60 before and after, with
the histograms) and play demo/source.mp4 and demo/filtered.mp4 side by side;
demo/stats.txt has varnel's figures for every frame.
EOF
