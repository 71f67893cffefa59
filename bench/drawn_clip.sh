#!/bin/bash
# Makes a clip like a drawn animation for bench/what_to_expect.sh: a smooth
# sky over flat ground and a flat house, a flat figure walking across, light
# grain over all, encoded as a web video would be (x264 CRF 30). 768x576, 24
# frames per second, 200 frames; the same ffmpeg gives the same file.
#
#   bench/drawn_clip.sh OUT.mp4
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT.mp4" >&2; exit 2; }
scene="nullsrc=s=768x576:rate=24,format=yuv444p"
scene+=",geq=lum='120+90*Y/576':cb='160-20*Y/576':cr='110+6*Y/576',format=yuv420p"
scene+=",drawbox=x=0:y=400:w=768:h=176:color=0x7fb26a:t=fill"
scene+=",drawbox=x=500:y=300:w=160:h=120:color=0xa0522d:t=fill"
figure="color=c=0xf4c89a:s=90x140:rate=24,drawbox=x=12:y=20:w=66:h=30:color=0x303040:t=fill"
ffmpeg -nostdin -v error -y -f lavfi -i "$scene" -f lavfi -i "$figure" \
    -filter_complex "[0:v][1:v]overlay=x='40+48*t':y=330:shortest=1,noise=alls=3:allf=t,format=yuv420p" \
    -frames:v 200 -c:v libx264 -crf 30 -preset medium -threads 1 "$1"
