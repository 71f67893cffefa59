#!/bin/bash
# Filters a video through varnel in a YUV4MPEG2 pipe and keeps what the pipe
# cannot carry. YUV4MPEG2 holds the size, the frame rate, the aspect ratio,
# the field order, the colour range, the 4:2:0 chroma siting and samples of 8
# to 16 bits, and nothing else: without this script the colour primaries, the
# transfer and the matrix are lost, and so are the title and every other tag,
# the chapters and the sound. Here the first ffmpeg keeps the source's bit
# depth (up to 12 bits, the most varnel takes), and the last one takes the
# sound, the tags and the chapters from the source and writes its colour tags,
# read with ffprobe, into the output.
#
#   scripts/varnel-keep-tags.sh SOURCE OUTPUT [VARNEL OPTIONS] [-- FFMPEG OPTIONS]
#
# VARNEL OPTIONS go to varnel (--luma 80 --ratio 50 ...), all but -f or
# --force, with which the script replaces an OUTPUT that holds data (as
# varnel would; without it, it refuses to); FFMPEG OPTIONS are the last
# ffmpeg's output options (-c:v libx265 -crf 20 ...), after the script's own
# -c:a copy, which they may override. VARNEL names the varnel to run (by
# default the one on PATH, else this checkout's build/native/varnel).
# Not carried even so: a variable frame rate (YUV4MPEG2 has one rate, so
# ffmpeg repeats or drops frames to fit it), an alpha plane, HDR mastering
# metadata and subtitles. An RGB source is refused: varnel filters YCbCr.
set -euo pipefail

usage() {
    echo "usage: $0 SOURCE OUTPUT [VARNEL OPTIONS] [-- FFMPEG OPTIONS]" >&2
    exit 2
}
fail() {
    echo "varnel-keep-tags: $*" >&2
    exit 1
}

[ $# -ge 2 ] || usage
source=$1 output=$2
shift 2
varnel_options=() force=
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    case $1 in
        -f | --force) force=yes ;;
        *) varnel_options+=("$1") ;;
    esac
    shift
done
[ $# -gt 0 ] && shift
ffmpeg_options=("$@")

[ -f "$source" ] || fail "cannot read $source"
# The last ffmpeg reads the pipe on its standard input, so it cannot ask
# whether to overwrite: the script decides as varnel does, and tells it -y.
[ -f "$output" ] && [ -s "$output" ] && [ -z "$force" ] &&
    fail "$output exists; --force to replace it"
for tool in ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (apt-get install -y ffmpeg)"
done
varnel=${VARNEL:-}
if [ -z "$varnel" ]; then
    varnel=$(command -v varnel || true)
    [ -n "$varnel" ] || varnel=$(dirname "$0")/../build/native/varnel
fi
[ -x "$varnel" ] || fail "no varnel to run: install it, build it (make native) or set VARNEL"

# ffmpeg and ffprobe take a name with a colon before any slash for a URL
# ("concat:x.mkv" reads x.mkv): the file protocol takes names as they are.
source_url=file:$source output_url=file:$output

# One value of the first video stream of the file at URL $1, its first line
# (ffprobe's answer read to the end, so that it never writes into a closed
# pipe), empty when unknown.
probe() {
    local value
    value=$(ffprobe -v error -select_streams v:0 -show_entries "stream=$2" \
        -of default=noprint_wrappers=1:nokey=1 "$1")
    value=${value%%$'\n'*}
    case $value in unknown | N/A | unspecified) value= ;; esac
    echo "$value"
}
pix_fmt=$(probe "$source_url" pix_fmt)
[ -n "$pix_fmt" ] || fail "$source has no video stream ffprobe can read"

# The pipe's format: the source's own when varnel takes it, else the planar
# one of the same chroma layout and depth, at most 12 bits.
case $pix_fmt in
    gray | gray9le | gray10le | gray12le | yuv411p | yuvj420p | yuvj422p | yuvj444p | \
        yuv4[24][04]p | yuv4[24][04]p9le | yuv4[24][04]p10le | yuv4[24][04]p12le)
        pipe_fmt=$pix_fmt
        ;;
    *)
        formats=$(ffprobe -v error -show_pixel_formats -of compact)
        layout=$(grep "^pixel_format|name=$pix_fmt|" <<<"$formats") ||
            fail "ffprobe does not know the pixel format $pix_fmt"
        field() { sed -n "s/.*|$1=\([^|]*\).*/\1/p" <<<"$layout"; }
        [ "$(field flags:rgb)" = 0 ] || fail "$source is RGB ($pix_fmt); varnel filters YCbCr"
        [ "$(field flags:alpha)" = 0 ] ||
            echo "varnel-keep-tags: the alpha plane of $pix_fmt is not carried" >&2
        bits=$(field bit_depth)
        case $bits in
            8) depth= ;;
            9 | 10 | 12) depth=${bits}le ;;
            *)
                depth=12le
                echo "varnel-keep-tags: $bits-bit samples are carried at 12 bits" >&2
                ;;
        esac
        case $(field nb_components)/$(field log2_chroma_w)/$(field log2_chroma_h) in
            1/* | 2/*) pipe_fmt=gray${depth:-} ;;
            */0/0) pipe_fmt=yuv444p$depth ;;
            */1/0) pipe_fmt=yuv422p$depth ;;
            */1/1) pipe_fmt=yuv420p$depth ;;
            */2/0) [ -z "$depth" ] || fail "deeper than 8 bits, 4:1:1 does not fit the pipe"
                pipe_fmt=yuv411p ;;
            *) fail "varnel takes no chroma layout like that of $pix_fmt" ;;
        esac
        ;;
esac
# Read back from the pipe, a full-range yuvj format is the plain one with the
# range tagged.
out_fmt=${pipe_fmt/#yuvj/yuv}

# The colour tags the source has; those it leaves unknown stay unknown.
colour_options=()
for entry in color_range:-color_range color_primaries:-color_primaries \
    color_transfer:-color_trc color_space:-colorspace chroma_location:-chroma_sample_location; do
    value=$(probe "$source_url" "${entry%%:*}")
    [ -z "$value" ] || colour_options+=("${entry#*:}" "$value")
done

# -strict -1 lets ffmpeg write 9 to 12 bits, which YUV4MPEG2 has only as an
# extension. The output's pixel format is named so that the encoder keeps the
# depth or ffmpeg says why it cannot.
ffmpeg -nostdin -v error -i "$source_url" -map 0:v:0 -pix_fmt "$pipe_fmt" -strict -1 \
    -f yuv4mpegpipe - |
    "$varnel" "${varnel_options[@]}" - - |
    ffmpeg -v error -y -f yuv4mpegpipe -i - -i "$source_url" \
        -map 0:v -map '1:a?' -map_metadata 1 -map_metadata:s:v:0 1:s:v:0 -map_chapters 1 \
        -pix_fmt "$out_fmt" "${colour_options[@]}" -c:a copy "${ffmpeg_options[@]}" "$output_url"

# An encoder that cannot take the format makes ffmpeg pick another one, with
# no more than a warning.
# (Decoders name full-range 8-bit video by the yuvj formats.)
written=$(probe "$output_url" pix_fmt)
written=${written/#yuvj/yuv}
[ "$written" = "$out_fmt" ] ||
    fail "$output is $written, not $out_fmt: its encoder does not take $out_fmt (choose one with -- -c:v ...)"
