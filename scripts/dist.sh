#!/bin/bash
# Packs the plug-ins the way plug-ins of their host are handed out: a zip with
# tarvix.auf (the 32-bit host's), tarvix.auf2 (its 64-bit successor's),
# readme.txt (Japanese, UTF-8 with a BOM, Windows line ends) and LICENSE.
#
#   scripts/dist.sh [AUF [AUF2 [OUT_DIR]]]
#   (defaults: the win32 and win64 builds' modules, dist/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
module=${1:-$root/build/win32/tarvix.auf}
module2=${2:-$root/build/win64/tarvix.auf2}
out_dir=${3:-$root/dist}

[ -f "$module" ] || { echo "dist: $module is missing; run make win32 first" >&2; exit 1; }
[ -f "$module2" ] || { echo "dist: $module2 is missing; run make win64 first" >&2; exit 1; }
command -v zip >/dev/null || { echo "dist: zip is not installed (scripts/install-deps.sh)" >&2; exit 1; }
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
version=$(sed -n 's/^project(varnel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
zip_file=$out_dir/tarvix-$version.zip

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$module" "$stage/tarvix.auf"
cp "$module2" "$stage/tarvix.auf2"
{ printf '\xEF\xBB\xBF'; sed "s/@VERSION@/$version/; s/\$/\r/" "$root/packaging/readme.txt"; } >"$stage/readme.txt"
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE"
# The same sources give the same archive, whoever packs them, where and when:
# every entry dated from the last commit (or SOURCE_DATE_EPOCH), readable by
# all, stored without the owner's ids or the local time zone, in a fixed order.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
chmod 0644 "$stage"/*
TZ=UTC touch -d "@$stamp" "$stage"/*

rm -f "$zip_file"
(cd "$stage" && TZ=UTC zip -q -X "$zip_file" tarvix.auf tarvix.auf2 readme.txt LICENSE)
echo "$zip_file"
