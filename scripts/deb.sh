#!/bin/bash
# Packs varnel for Debian, with Debian's own tools, as varnel_VERSION_ARCH.deb:
# varnel and its manual page, varnel.so in /usr/lib/frei0r-1 (where Debian's
# frei0r-plugins puts its plug-ins, and ffmpeg, MLT and GStreamer look), its
# Kdenlive effect, the README, the plug-in's manual, the copyright (the
# licence) and the changelog. The dependencies are what dpkg-shlibdeps finds
# the binaries linked against; the hosts are only suggested. lintian must find
# no error in it.
#
#   scripts/deb.sh [VARNEL [VARNEL_SO [OUT_DIR]]]
#   (defaults: the linux build's binaries, dist/; prints the package's path)
#
# The same binaries give the same bytes, whoever packs them, where and when:
# every file dated from the last commit (or SOURCE_DATE_EPOCH), owned by root
# in the archive, with modes of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
varnel=${1:-$root/build/linux/varnel}
module=${2:-$root/build/linux/frei0r/varnel.so}
out_dir=${3:-$root/dist}

for binary in "$varnel" "$module"; do
  [ -f "$binary" ] || { echo "deb: $binary is missing; run make linux first" >&2; exit 1; }
done
varnel=$(realpath "$varnel") module=$(realpath "$module")
for tool in dpkg-deb dpkg-shlibdeps dpkg-gencontrol lintian strip; do
  command -v $tool >/dev/null || { echo "deb: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
version=$(sed -n 's/^project(varnel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
logged=$(dpkg-parsechangelog -l "$root/packaging/debian/changelog" -S Version)
if [ "$logged" != "$version" ]; then
  echo "deb: packaging/debian/changelog's latest entry is $logged, the project is $version: add an entry" >&2
  exit 1
fi
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)

# dpkg-shlibdeps and dpkg-gencontrol run in a source tree: debian/ holds the
# control file and the changelog, the package's files go below debian/varnel.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/debian"
cp "$root/packaging/debian/control" "$root/packaging/debian/changelog" "$stage/debian/"
pkg=$stage/debian/varnel
doc=$pkg/usr/share/doc/varnel
umask 022
mkdir -p "$pkg/usr/bin" "$pkg/usr/lib/frei0r-1" "$pkg/usr/share/man/man1" \
  "$pkg/usr/share/kdenlive/effects" "$doc"

# Stripped as dh_strip strips: the symbol tables go, and with them the build's
# traces; the module keeps the entry points its hosts look up.
strip --remove-section=.comment --remove-section=.note -o "$pkg/usr/bin/varnel" "$varnel"
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  -o "$pkg/usr/lib/frei0r-1/varnel.so" "$module"
chmod 0755 "$pkg/usr/bin/varnel"
chmod 0644 "$pkg/usr/lib/frei0r-1/varnel.so"
install -m 644 "$root/host/frei0r/frei0r_varnel.xml" "$pkg/usr/share/kdenlive/effects/"
gzip -9n <"$root/docs/varnel.1" >"$pkg/usr/share/man/man1/varnel.1.gz"
install -m 644 "$root/README.md" "$doc/README.md"
install -m 644 "$root/docs/frei0r.md" "$doc/frei0r.md"
gzip -9n <"$root/packaging/debian/changelog" >"$doc/changelog.gz"

# The licence in Debian's machine-readable form: MIT is "Expat" there, each
# line of its text indented, an empty one written as a dot.
holder=$(sed -n 's/^Copyright (c) //p' "$root/LICENSE")
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: varnel"
  echo
  echo "Files: *"
  echo "Copyright: $holder"
  echo "License: Expat"
  sed -n '/^Permission/,$p' "$root/LICENSE" | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"
chmod 0644 "$pkg"/usr/share/*/*/* "$doc"/*

# dpkg-shlibdeps knows the package's folder by its DEBIAN/.
mkdir "$pkg/DEBIAN"
(
  cd "$stage"
  dpkg-shlibdeps -Tdebian/substvars debian/varnel/usr/bin/varnel debian/varnel/usr/lib/frei0r-1/varnel.so
  (cd "$pkg" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$pkg/DEBIAN/md5sums"
  dpkg-gencontrol -pvarnel -P"$pkg" -Tdebian/substvars -fdebian/files
)
chmod 0644 "$pkg/DEBIAN/control" "$pkg/DEBIAN/md5sums"
find "$pkg" -type d -exec chmod 0755 {} +
find "$pkg" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out_dir/varnel_${version}_$(sed -n 's/^Architecture: //p' "$pkg/DEBIAN/control").deb
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$pkg" "$deb" >/dev/null
lintian --fail-on error --tag-display-limit 0 "$deb" >&2
echo "$deb"
