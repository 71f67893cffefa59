#!/bin/bash
# Installs the Debian packages the build and the tests need, or those of one
# build only. As root it runs apt-get itself; otherwise it prints the commands
# to run and fails. With --check it never installs: it fails, naming what is
# missing and the commands, which is what each make target that configures a
# build does first, so that plain make never installs anything.
#
#   scripts/install-deps.sh [--check] [NAME]
#
# NAME is one of native, asan, linux, demo, win32, win64, fuzz, dist, deb,
# release (what make release needs), bench (what make bench runs besides its
# builds), or test (the default): everything make test needs.
set -euo pipefail

# What each build needs: its compiler, and the libraries its configure looks
# for. The Windows builds need only their cross-compiler.
base=(cmake make)
native_build=("${base[@]}" g++ libpng-dev frei0r-plugins-dev)
test_libraries=(googletest libgtest-dev libgmock-dev libbenchmark-dev)
win32_build=("${base[@]}" g++-mingw-w64-i686 binutils-mingw-w64-i686)
win64_build=("${base[@]}" g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64)
fuzz_build=("${base[@]}" clang libclang-rt-14-dev)
# The modules come from the win32 and win64 builds, which check their own.
# zip packs them; xxhsum gives the hash the successor's catalog keys on.
dist_tools=(zip xxhash)
# dpkg-shlibdeps, dpkg-gencontrol and dpkg-deb pack the .deb, lintian checks it.
deb_tools=(dpkg-dev lintian)
# What make bench runs besides its builds: the modules under Wine, ffmpeg
# with the frei0r module and to scale the camera footage, vtest.avi of
# opencv-doc.
bench_tools=(wine wine32:i386 wine64 ffmpeg opencv-doc)
# What the tests run besides the builds: the modules under Wine, the frei0r
# module under ffmpeg, MLT and GStreamer, the format check, the package and
# the rendering of varnel's manual page.
test_tools=(
  "${dist_tools[@]}" "${deb_tools[@]}"
  wine wine32:i386 wine64
  ffmpeg
  melt gstreamer1.0-plugins-bad gstreamer1.0-tools
  clang-format
  unzip jq
  man-db groff
)

check_only=false
if [ "${1:-}" = --check ]; then
  check_only=true
  shift
fi
name=${1:-test}

case $name in
  native | asan) packages=("${native_build[@]}" "${test_libraries[@]}") ;;
  linux) packages=("${native_build[@]}") ;;
  # varnel alone, and ffmpeg to make the demo's clip.
  demo) packages=("${base[@]}" g++ libpng-dev ffmpeg) ;;
  win32) packages=("${win32_build[@]}") ;;
  win64) packages=("${win64_build[@]}") ;;
  fuzz) packages=("${fuzz_build[@]}") ;;
  dist) packages=("${dist_tools[@]}") ;;
  deb) packages=("${deb_tools[@]}") ;;
  bench) packages=("${bench_tools[@]}") ;;
  release) packages=("${native_build[@]}" "${win32_build[@]}" "${win64_build[@]}" "${dist_tools[@]}"
    "${deb_tools[@]}") ;;
  # All of the above, and pkg-config, which no build looks for but
  # developers have always had from here.
  test)
    packages=("${native_build[@]}" "${test_libraries[@]}" "${win32_build[@]}" "${win64_build[@]}"
      "${fuzz_build[@]}" "${test_tools[@]}" pkg-config)
    ;;
  *)
    echo "install-deps.sh: no package list for '$name'" >&2
    echo "usage: scripts/install-deps.sh [--check] [native|asan|linux|demo|win32|win64|fuzz|dist|deb|release|bench|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  [[ " ${missing[*]} " == *" $p "* ]] && continue
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || true
  [[ $status == *"install ok installed"* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# wine32 comes from the i386 architecture, which apt knows only once added.
needs_i386=false
for p in "${missing[@]}"; do [[ $p == *:i386 ]] && needs_i386=true; done

if $check_only || [ "$(id -u)" -ne 0 ]; then
  echo "$name needs packages that are not installed: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  $needs_i386 && echo "  dpkg --add-architecture i386" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  echo "(or, as root, make deps: everything make test needs)" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
$needs_i386 && dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
