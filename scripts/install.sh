#!/bin/bash
# make install and make uninstall.
#
#   scripts/install.sh install|uninstall BUILD_DIR DESTDIR PREFIX
#
# install puts varnel, its manual page, varnel.so and its Kdenlive effect
# under PREFIX (below DESTDIR, which may be empty), and writes into
# PREFIX/share/varnel/installed what it put there: the files, and the folders
# it had to make for them, parents first. uninstall removes those files, the
# list, and then those folders that are empty, deepest first: a folder that
# was there before the install is never in the list, so the machine is left
# as it was. Paths in the list are below DESTDIR, as the installed system
# sees them.
set -euo pipefail
if [ $# -ne 4 ] || [[ $1 != install && $1 != uninstall ]]; then
  echo "usage: scripts/install.sh install|uninstall BUILD_DIR DESTDIR PREFIX" >&2
  exit 2
fi
action=$1 build=$2 destdir=$3 prefix=${4%/}
root=$(cd "$(dirname "$0")/.." && pwd)
list=$prefix/share/varnel/installed

# One line a file: its mode, where it comes from, where it goes.
files=(
  "755 $build/varnel $prefix/bin/varnel"
  "644 $root/docs/varnel.1 $prefix/share/man/man1/varnel.1"
  "644 $build/frei0r/varnel.so $prefix/lib/frei0r-1/varnel.so"
  "644 $root/host/frei0r/frei0r_varnel.xml $prefix/share/kdenlive/effects/frei0r_varnel.xml"
)

# The folders an earlier install made stay this one's to remove.
made=()
if [ -f "$destdir$list" ]; then
  while read -r kind path; do
    if [ "$kind" = folder ]; then made+=("$path"); fi
  done <"$destdir$list"
fi

# Makes the folders missing above and at $1, parents first, noting each.
make_folders() {
  local folder=$1 missing=()
  while [ -n "$folder" ] && [ ! -d "$destdir$folder" ]; do
    missing=("$folder" "${missing[@]}")
    folder=${folder%/*}
  done
  for folder in "${missing[@]}"; do
    mkdir -m 755 "$destdir$folder"
    made+=("$folder")
  done
}

if [ "$action" = install ]; then
  # A staging root is no folder of the machine's: made, but not listed.
  [ -z "$destdir" ] || mkdir -p "$destdir"
  for file in "${files[@]}"; do
    read -r _ _ target <<<"$file"
    make_folders "${target%/*}"
  done
  make_folders "${list%/*}"
  for file in "${files[@]}"; do
    read -r mode source target <<<"$file"
    install -m "$mode" "$source" "$destdir$target"
  done
  {
    for file in "${files[@]}"; do
      read -r _ _ target <<<"$file"
      echo "file $target"
    done
    for folder in "${made[@]}"; do echo "folder $folder"; done
  } >"$destdir$list"
  exit 0
fi

[ -f "$destdir$list" ] ||
  { echo "uninstall: $destdir$list is missing: make install wrote no list under $prefix" >&2; exit 1; }
while read -r kind path; do
  if [ "$kind" = file ]; then rm -f "$destdir$path"; fi
done <"$destdir$list"
rm -f "$destdir$list"
for ((i = ${#made[@]} - 1; i >= 0; i--)); do
  folder=$destdir${made[i]}
  [ -d "$folder" ] || continue
  rmdir "$folder" 2>/dev/null || echo "uninstall: kept $folder, which holds files of its own" >&2
done
