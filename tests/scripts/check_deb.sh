#!/bin/bash
# make deb's package, from the linux build: lintian finds no error; it holds
# exactly the files a user of Debian looks for, owned by root, the binaries
# stripped; it depends on the package of every library its binaries load and
# on nothing else; and unpacked into a folder (never installed), its varnel
# runs and ffmpeg, melt and GStreamer load its varnel.so from there and filter
# a clip with it as with the build's own.
#
#   check_deb.sh ROOT WORK_DIR
set -uo pipefail
root=$1 work=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

{ rm -rf "$work" && mkdir -p "$work"; } || fail "cannot make $work"
cd "$root" || fail "cannot enter $root"
env -u MAKEFLAGS -u MAKELEVEL make linux JOBS=2 >"$work/build.log" 2>&1 ||
  fail "make linux failed; see $work/build.log"
build=$root/build/linux
deb=$(bash scripts/deb.sh "$build/varnel" "$build/frei0r/varnel.so" "$work/out" 2>"$work/deb.log") ||
  fail "scripts/deb.sh failed; see $work/deb.log"
version=$(sed -n 's/^project(varnel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$deb" = "$work/out/varnel_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "the package is $deb, not varnel_${version}_ARCH.deb"

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
grep '^E:' "$work/lintian.log" && fail "lintian finds errors (above)"

# Every file with its mode; the folders come with them, all root's.
expected_files="-rw-r--r-- usr/lib/frei0r-1/varnel.so
-rw-r--r-- usr/share/doc/varnel/README.md
-rw-r--r-- usr/share/doc/varnel/changelog.gz
-rw-r--r-- usr/share/doc/varnel/copyright
-rw-r--r-- usr/share/doc/varnel/frei0r.md
-rw-r--r-- usr/share/kdenlive/effects/frei0r_varnel.xml
-rw-r--r-- usr/share/man/man1/varnel.1.gz
-rwxr-xr-x usr/bin/varnel"
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb cannot list $deb"
files=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $6 }' <<<"$listing" | LC_ALL=C sort)
[ "$files" = "$expected_files" ] || fail "the package holds
$files
instead of
$expected_files"
awk '$2 != "root/root"' <<<"$listing" | grep . && fail "entries not owned by root (above)"

control() {
  dpkg-deb -f "$deb" "$1"
}
[ "$(control Version)" = "$version" ] || fail "the package's version is $(control Version), not $version"

unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked" || fail "dpkg-deb cannot unpack $deb"
logged=$(gzip -dc "$unpacked/usr/share/doc/varnel/changelog.gz" | dpkg-parsechangelog -l- -S Version)
[ "$logged" = "$version" ] || fail "the changelog's latest entry is $logged, not $version"
# The licence in full, below the copyright's indent.
sed -n '/^License:/,$p' "$unpacked/usr/share/doc/varnel/copyright" | tail -n +2 |
  sed 's/^ //; s/^\.$//' | cmp -s - <(sed -n '/^Permission/,$p' LICENSE) ||
  fail "the copyright file does not hold LICENSE's text"
# Each tool's output is taken whole before it is searched: grep -q at the end
# of a pipe leaves at its first match, and the tool, writing on, would die of
# SIGPIPE and fail the pipe.
for binary in usr/bin/varnel usr/lib/frei0r-1/varnel.so; do
  sections=$(readelf -S "$unpacked/$binary") || fail "readelf cannot read $binary"
  grep -q '\.symtab' <<<"$sections" && fail "$binary is not stripped"
done

# Depends: the package of each library a binary links against (libm is
# libc6's), and no other. The loader finds a library by its real path, which
# dpkg may know below /usr or, from before the merge, without it.
package_of() {
  local path
  path=$(realpath "$1") || return 1
  dpkg -S "$path" 2>/dev/null || dpkg -S "${path#/usr}"
}
needed=$(for binary in usr/bin/varnel usr/lib/frei0r-1/varnel.so; do
  libraries=$(ldd "$unpacked/$binary")
  for soname in $(readelf -d "$unpacked/$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    package_of "$(awk -v so="$soname" '$1 == so { print $3 }' <<<"$libraries")" ||
      echo "no package has $soname"
  done
done | cut -d: -f1 | sort -u)
depends=$(control Depends | tr ',' '\n' | awk '{ print $1 }' | sort -u)
if [ -z "$needed" ] || [ "$needed" != "$depends" ]; then
  fail "Depends names $(tr '\n' ' ' <<<"$depends"), the binaries link against libraries of" \
    "$(tr '\n' ' ' <<<"$needed")"
fi
suggests=$(control Suggests | tr ',' '\n')
for host in ffmpeg melt gstreamer1.0-plugins-bad; do
  grep -qx " *$host" <<<"$suggests" || fail "the package does not suggest $host"
done

said=$("$unpacked/usr/bin/varnel" --version) || fail "the package's varnel --version failed"
grep -qF "$version" <<<"$said" || fail "the package's varnel is not $version: $said"

# A clip the defaults change: a test pattern under fresh noise every frame,
# large enough that the module splits each frame over its worker threads.
cd "$work" || fail "cannot enter $work"
width=640 height=360 frames=10
frame_bytes=$((width * height * 4))
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=s=${width}x$height:rate=25,noise=alls=20:allf=t" \
  -frames:v $frames -f rawvideo -pix_fmt rgba clip.rgba || fail "ffmpeg cannot make the clip"
ffmpeg -nostdin -v error -f rawvideo -pix_fmt rgba -s ${width}x$height -r 25 -i clip.rgba \
  -c:v ffv1 clip.mkv || fail "ffmpeg cannot encode the clip"
printf '%s\n' description=clip frame_rate_num=25 frame_rate_den=1 width=$width height=$height \
  progressive=1 sample_aspect_num=1 sample_aspect_den=1 display_aspect_num=16 \
  display_aspect_den=9 colorspace=601 >profile
raw_in="-f rawvideo -pix_fmt rgba -s ${width}x$height -r 25 -i clip.rgba"

# One line a run: its name, and its command, which writes out.rgba.
runs=(
  "ffmpeg|ffmpeg -nostdin -v error $raw_in -vf frei0r=varnel -f rawvideo -pix_fmt rgba -y out.rgba"
  "melt|melt -quiet -profile profile clip.mkv -filter frei0r.varnel -consumer avformat:out.rgba f=rawvideo pix_fmt=rgba an=1 real_time=-1"
  "gst|gst-launch-1.0 -q filesrc location=clip.rgba ! rawvideoparse width=$width height=$height format=rgba framerate=25/1 ! frei0r-filter-varnel ! filesink location=out.rgba"
)
# Runs a host's command with only FOLDER's frei0r plug-ins in sight, its
# loader's log in ld.HOST.*; fails unless it succeeds and writes out.rgba,
# saying why in HOST.errors. With many at once on the machine, melt now and
# then never starts its render, whatever the filter (one without threads
# too): it ends at once with success, or waits until the timeout, with
# nothing written. Such a start alone gets another go; a crash, another
# failure, or a render that wrote anything count as they come.
run_host() {
  local name=$1 command=$2 folder=$3 status attempt
  for attempt in 1 2 3; do
    rm -f out.rgba ld."$name".* registry.bin
    env HOME="$work" FREI0R_PATH="$folder" MLT_FREI0R_PLUGIN_PATH="$folder" \
      GST_REGISTRY="$work/registry.bin" LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld.$name" \
      timeout 120 bash -c "$command" </dev/null >/dev/null 2>"$name.errors"
    status=$?
    [ $status -eq 0 ] && [ -s out.rgba ] && return 0
    if [ -s out.rgba ] || { [ $status -ne 0 ] && [ $status -ne 124 ]; }; then
      echo "(exit status $status)" >>"$name.errors"
      return 1
    fi
  done
  echo "(nothing in out.rgba, three times; last exit status $status)" >>"$name.errors"
  return 1
}
# Each host runs once and must write every frame.
for run in "${runs[@]}"; do
  IFS='|' read -r name command <<<"$run"
  run_host "$name" "$command" "$unpacked/usr/lib/frei0r-1" ||
    fail "$name failed with the package's plug-in: $(cat "$name.errors")"
  grep -qF "file=$unpacked/usr/lib/frei0r-1/varnel.so [" ld."$name".* ||
    fail "$name did not load the package's varnel.so"
  size=$(stat -c %s out.rgba)
  [ "$size" = $((frames * frame_bytes)) ] ||
    fail "$name wrote $size bytes with the package's plug-in, not $frames frames of $frame_bytes"
  cmp -s out.rgba clip.rgba && fail "$name's output with the package's plug-in is its input"
  # The build's plug-in, as the package strips it, gives the same frames.
  mv out.rgba packaged.rgba
  run_host "$name" "$command" "$build/frei0r" ||
    fail "$name failed with the build's plug-in: $(cat "$name.errors")"
  cmp -s out.rgba packaged.rgba ||
    fail "$name's output with the package's plug-in differs from that with the build's" \
      "($(stat -c %s out.rgba) and $size bytes)"
done
echo "$(basename "$deb"): lintian without errors, $(wc -l <<<"$files") files, Depends: $(control Depends);" \
  "ffmpeg, melt and GStreamer filter with its plug-in"
