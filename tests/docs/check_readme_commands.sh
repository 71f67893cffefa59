#!/bin/bash
# Runs the commands README.md gives a reader to paste, as they stand there:
# its exports for trying from a build, then each code block under the
# headings of ffmpeg, GStreamer and the Y4M pipe, over a short clip with
# sound (in.mp4) and a 10-bit one (in.mkv); each must succeed and write a
# video with every frame. melt's line is run by the package test.
#
#   check_readme_commands.sh ROOT WORK_DIR
set -uo pipefail
root=$1 work=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The code blocks under HEADING (a line of README.md), one a line, its lines
# joined by the unit separator (\037).
blocks_under() {
  awk -v heading="$1" '
    /^#/ { here = ($0 == heading) }
    /^```/ { if (inside) { if (here) print block; inside = 0 } else { inside = 1; block = "" }; next }
    inside { block = block (block == "" ? "" : "\037") $0 }
  ' "$root/README.md"
}

exports=$(blocks_under "## Which part do I need")
[ -n "$exports" ] || fail "README.md gives no exports for trying from a build"
cd "$root" || fail "cannot enter $root"
eval "$(tr '\037' '\n' <<<"$exports")"
command -v varnel >/dev/null || fail "after README.md's exports, varnel is not on PATH"

rm -rf "$work" && mkdir -p "$work" && cd "$work" || fail "cannot make $work"
ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=320x240:rate=25 -f lavfi -i sine=f=440 -t 1 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac in.mp4 &&
  ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=320x240:rate=25 -t 1 -c:v libx264 \
    -pix_fmt yuv420p10le in.mkv || fail "ffmpeg cannot make the clips"

ran=0
for heading in "### ffmpeg" "### GStreamer" "### A Y4M pipe"; do
  blocks=$(blocks_under "$heading")
  [ -n "$blocks" ] || fail "README.md has no command under '$heading'"
  while IFS= read -r block; do
    command=$(tr '\037' '\n' <<<"$block")
    rm -f out.mkv out.webm
    bash -e -o pipefail -c "$command" </dev/null >run.log 2>&1 ||
      fail "README.md's command under '$heading' fails:"$'\n'"$command"$'\n'"$(tail -n 5 run.log)"
    out=$(ls out.mkv out.webm 2>/dev/null | head -n 1)
    frames=$(ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames \
      -of csv=p=0 "$out" 2>/dev/null)
    [ "$frames" = 25 ] || fail "README.md's command under '$heading' wrote ${frames:-no} frames, not 25"
    ran=$((ran + 1))
  done <<<"$blocks"
done
echo "README.md: its exports and its $ran commands of ffmpeg, GStreamer and the pipe run as written"
