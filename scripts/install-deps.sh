#!/bin/bash
# Installs the Debian packages the build and the tests need, or with "demo"
# only those make demo needs. As root it runs apt-get itself; otherwise it
# prints the commands to run and fails.
#
#   scripts/install-deps.sh [demo]
set -euo pipefail

# Building varnel alone and making the demo's clip.
demo_packages=(cmake make g++ libpng-dev ffmpeg)

packages=(
  cmake make g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
  wine wine32:i386 wine64
  ffmpeg libpng-dev
  frei0r-plugins-dev melt
  clang clang-format libclang-rt-14-dev
  zip unzip
)

[ "${1:-}" = demo ] && packages=("${demo_packages[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

needs_i386=false
for p in "${missing[@]}"; do [[ $p == *:i386 ]] && needs_i386=true; done

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  $needs_i386 && echo "  dpkg --add-architecture i386" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
$needs_i386 && dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
