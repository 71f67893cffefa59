#!/bin/bash
# scripts/varnel-keep-tags.sh on small generated sources with colour tags, a
# title and sound: the output must carry the source's colour tags, title,
# sound and pixel format, and, encoded losslessly, exactly the samples varnel
# writes for the source in a pipe of its own, so that no bit is lost or
# converted on either side.
#
#   check_keep_tags.sh ROOT VARNEL WORK_DIR
set -euo pipefail
root=$1 varnel=$2 work=$3
script=$root/scripts/varnel-keep-tags.sh
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in ffmpeg ffprobe; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
rm -rf "$work"
mkdir -p "$work"

# One line of ffprobe's answers about the first video stream and the title.
describe() {
    ffprobe -v error -select_streams v:0 \
        -show_entries stream=width,pix_fmt,color_range,color_primaries,color_transfer,color_space:format_tags=title \
        -of default=noprint_wrappers=1 "$1" | sed 's/^TAG://' | sort | tr '\n' ' '
}
# Every frame's samples as they are stored, whatever the container.
samples() {
    ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -f rawvideo - | md5sum | cut -d' ' -f1
}

# name  container  pixel format  range  primaries  transfer  matrix  lossless encoder,options
cases="
bt709-8bit       mp4  yuv420p      tv  bt709      bt709         bt709     libx264,-qp,0
bt2020-pq-10bit  mkv  yuv420p10le  tv  bt2020     smpte2084     bt2020nc  libx264,-qp,0
full-range-422   mkv  yuvj422p     pc  smpte170m  smpte170m     smpte170m libx264,-qp,0
hlg-12bit-444    mkv  yuv444p12le  tv  bt2020     arib-std-b67  bt2020nc  libx265,-x265-params,lossless=1:log-level=error
"
faults=0
while read -r name container pix_fmt range primaries transfer matrix encoder; do
    [ -n "$name" ] || continue
    source=$work/$name-source.$container
    output=$work/$name-output.$container
    title="Varnel test: $name"
    # Noise, so that the filter has values to merge and pixels to hold.
    ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=96x64:rate=25:duration=0.4" \
        -f lavfi -i "sine=duration=0.4" -vf "noise=alls=12:allf=t" -pix_fmt "$pix_fmt" \
        -color_range "$range" -color_primaries "$primaries" -color_trc "$transfer" \
        -colorspace "$matrix" -metadata title="$title" -c:a aac "$source" ||
        fail "$name: ffmpeg could not make the source"
    IFS=, read -r -a encode <<<"$encoder"
    encode=(-c:v "${encode[@]}")
    if ! VARNEL=$varnel bash "$script" "$source" "$output" --luma 80 --ratio 50 -- "${encode[@]}" \
        2>"$work/$name.err"; then
        echo "$name: the script failed: $(cat "$work/$name.err")" >&2
        faults=$((faults + 1))
        continue
    fi

    want=$(describe "$source")
    got=$(describe "$output")
    # The source names the title and the tags; so must the output.
    case $want in *"color_transfer=$transfer"*"title=$title"*) ;; *)
        fail "$name: ffprobe does not find the source's tags: $want" ;;
    esac
    [ "$got" = "$want" ] || {
        echo "$name: the output is [$got], the source [$want]" >&2
        faults=$((faults + 1))
    }
    [ "$(ffprobe -v error -select_streams a -show_entries stream=codec_type -of csv=p=0 "$output")" = audio ] || {
        echo "$name: the output has no sound" >&2
        faults=$((faults + 1))
    }

    ffmpeg -nostdin -v error -i "$source" -map 0:v:0 -strict -1 -f yuv4mpegpipe - |
        "$varnel" -q --luma 80 --ratio 50 - - >"$work/$name.y4m" ||
        fail "$name: the reference pipe failed"
    expected=$(samples "$work/$name.y4m")
    [ "$(samples "$output")" = "$expected" ] || {
        echo "$name: the output's samples are not those varnel writes in a pipe" >&2
        faults=$((faults + 1))
    }
    # And varnel changed them, or the comparison would hold without it.
    [ "$(samples "$source")" != "$expected" ] || {
        echo "$name: varnel left the source as it was; the case shows nothing" >&2
        faults=$((faults + 1))
    }
done <<<"$cases"

# Names that ffmpeg and ffprobe would take for URLs, given relative to the
# working folder: a file named concat:x.mkv beside a different x.mkv (another
# size, pixel format and title, which the concat protocol would read) must be
# read itself, and an output named with a colon written as that file.
for made in "concat:x.mkv 96x64 yuv420p" "x.mkv 64x48 yuv444p"; do
    read -r name size pix_fmt <<<"$made"
    ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=$size:rate=25:duration=0.2" \
        -vf "noise=alls=12:allf=t" -pix_fmt "$pix_fmt" -metadata title="$name" \
        "file:$work/$name" || fail "ffmpeg could not make $name"
done
if (cd "$work" && VARNEL=$varnel bash "$script" "concat:x.mkv" "tagged:out.mkv" 2>"$work/colon.err"); then
    want=$(describe "$work/concat:x.mkv") got=$(describe "$work/tagged:out.mkv")
    [ "$got" = "$want" ] || {
        echo "the output of concat:x.mkv is [$got], not that of concat:x.mkv [$want]" >&2
        faults=$((faults + 1))
    }
else
    echo "the script failed on concat:x.mkv to tagged:out.mkv: $(cat "$work/colon.err")" >&2
    faults=$((faults + 1))
fi

# What the script refuses, before it writes anything.
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=32x32:rate=25:duration=0.2" \
    -c:v png "$work/rgb.mkv" || fail "ffmpeg could not make the RGB source"
if VARNEL=$varnel bash "$script" "$work/rgb.mkv" "$work/rgb-output.mkv" 2>"$work/rgb.err" ||
    [ -e "$work/rgb-output.mkv" ] || ! grep -q "is RGB" "$work/rgb.err"; then
    echo "an RGB source was not refused as RGB: $(cat "$work/rgb.err")" >&2
    faults=$((faults + 1))
fi

# An output that holds data, the first case's, is kept as it was unless
# --force asks to replace it.
kept=$work/bt709-8bit-output.mp4
cp "$kept" "$work/kept.mp4" || fail "the first case wrote no output"
if VARNEL=$varnel bash "$script" "$work/bt709-8bit-source.mp4" "$kept" 2>"$work/kept.err" ||
    [ "$(cat "$work/kept.err")" != "varnel-keep-tags: $kept exists; --force to replace it" ] ||
    ! cmp -s "$kept" "$work/kept.mp4"; then
    echo "an output that holds data was not refused as it should be: $(cat "$work/kept.err")" >&2
    faults=$((faults + 1))
fi
if ! VARNEL=$varnel bash "$script" "$work/bt709-8bit-source.mp4" "$kept" --force --ratio 100 \
    2>"$work/forced.err" || cmp -s "$kept" "$work/kept.mp4" ||
    [ "$(describe "$kept")" != "$(describe "$work/bt709-8bit-source.mp4")" ]; then
    echo "--force did not replace the output: $(cat "$work/forced.err")" >&2
    faults=$((faults + 1))
fi

[ $faults -eq 0 ] || exit 1
echo "varnel-keep-tags: colour tags, title, sound and every sample kept"
