#!/bin/bash
# make install and make uninstall.
#
#   scripts/install.sh install|uninstall BUILD_DIR DESTDIR PREFIX
#
# install runs the build's CMake install rules (cmake --install BUILD_DIR
# --prefix PREFIX, below DESTDIR, which may be empty): varnel, its manual page,
# varnel.so and its Kdenlive effect, the files below. It says, a line each,
# what it put where and what it replaced, and writes into
# PREFIX/share/varnel/installed what it wrote: the files, and the folders on
# their way, PREFIX itself among them, that it had to make. Folders above
# PREFIX that it made stay out of the list, and stay.
#
# uninstall removes what that list names, but only what install writes: each
# line must name one of the files below or a folder on their way, by its own
# name below PREFIX (no "..", nothing elsewhere), and lead there and not
# elsewhere through a symbolic link. It leaves every other line's path alone,
# names it, and fails. Then it removes the list, and the listed folders that
# are empty, deepest first: a folder that was there before the install is
# never in the list, so the machine is left as it was. Paths in the list are
# below DESTDIR, as the installed system sees them.
set -euo pipefail
if [ $# -ne 4 ] || [[ $1 != install && $1 != uninstall ]]; then
  echo "usage: scripts/install.sh install|uninstall BUILD_DIR DESTDIR PREFIX" >&2
  exit 2
fi
fail() {
  echo "$action: $*" >&2
  exit 1
}
action=$1 build=$2 destdir=$3 prefix=${4%/}
[[ $4 == /* ]] || fail "PREFIX must be an absolute path, not '$4'"
base=$destdir$prefix
list=share/varnel/installed
umask 022

# Whether $1 is among the rest of the arguments.
among() {
  local item=$1 each
  shift
  for each; do [ "$each" = "$item" ] && return 0; done
  return 1
}

# What the install rules put below PREFIX: all that uninstall may remove.
files=(bin/varnel share/man/man1/varnel.1 lib/frei0r-1/varnel.so
  share/kdenlive/effects/frei0r_varnel.xml)
# The folders on their way and the list's, parents first, PREFIX's own name
# the empty one.
folders=("")
for file in "${files[@]}" "$list"; do
  folder=
  IFS=/ read -r -a steps <<<"${file%/*}"
  for step in "${steps[@]}"; do
    folder=${folder:+$folder/}$step
    among "$folder" "${folders[@]}" || folders+=("$folder")
  done
done

# Whether a line of the list, KIND PATH, names a file or folder install
# writes, and PATH leads to it below PREFIX once symbolic links are followed;
# sets rel to its name below PREFIX.
ours() {
  case $2 in
    "$prefix") rel= ;;
    "$prefix"/*) rel=${2#"$prefix"/} ;;
    *) return 1 ;;
  esac
  case $1 in
    file) among "$rel" "${files[@]}" || return 1 ;;
    folder) among "$rel" "${folders[@]}" || return 1 ;;
    *) return 1 ;;
  esac
  local real
  real=$(realpath -m -- "$base${rel:+/$rel}")
  [[ $real == "$real_base" || $real == "$real_base"/* ]]
}

if [ "$action" = install ]; then
  [ -f "$build/cmake_install.cmake" ] || fail "$build holds no configured build; run make linux"
  real_base=$(realpath -m -- "$base")
  # The folders an earlier install made stay this one's to remove.
  made=()
  if [ -f "$base/$list" ]; then
    while IFS= read -r line; do
      if [[ $line == "folder "* ]] && ours folder "${line#folder }"; then made+=("$rel"); fi
    done <"$base/$list"
  fi
  for folder in "${folders[@]}"; do
    if [ ! -d "$base${folder:+/$folder}" ] && ! among "$folder" "${made[@]}"; then made+=("$folder"); fi
  done
  replacing=()
  for file in "${files[@]}"; do
    if [ -e "$base/$file" ] || [ -L "$base/$file" ]; then replacing+=("$file"); fi
  done

  # CMake names each file it installs, or finds already the same as the
  # build's (as old as its source).
  log=$(DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" 2>&1) ||
    { echo "$log" >&2; fail "cmake --install $build failed"; }
  unchanged=() named=()
  while IFS= read -r line; do
    case $line in
      "-- Installing: "* | "-- Up-to-date: "*) path=${line#*: } ;;
      *) continue ;;
    esac
    rel=${path#"$base"/}
    among "$rel" "${files[@]}" ||
      fail "cmake installed $path, which this script does not know, so make uninstall would leave it"
    named+=("$rel")
    if [[ $line == "-- Up-to-date: "* ]]; then unchanged+=("$rel"); fi
  done <<<"$log"
  for file in "${files[@]}"; do
    among "$file" "${named[@]}" || fail "cmake installed no $base/$file"
    if among "$file" "${unchanged[@]}"; then
      echo "kept $base/$file, already the same as $build's"
    elif among "$file" "${replacing[@]}"; then
      echo "replaced $base/$file"
    else
      echo "installed $base/$file"
    fi
  done

  mkdir -p "$base/${list%/*}"
  {
    for file in "${files[@]}"; do echo "file $prefix/$file"; done
    for folder in "${made[@]}"; do echo "folder $prefix${folder:+/$folder}"; done
  } >"$base/$list"
  echo "listed them for make uninstall in $base/$list"
  exit 0
fi

[ -f "$base/$list" ] ||
  fail "$base/$list is missing: make install wrote no list under $prefix"
real_base=$(realpath -- "$base")
listed=() refused=()
while IFS= read -r line; do
  [ -n "$line" ] || continue
  if ours "${line%% *}" "${line#* }"; then listed+=("${line%% *} $rel"); else refused+=("$line"); fi
done <"$base/$list"
for file in "${files[@]}"; do
  if among "file $file" "${listed[@]}" && [ -e "$base/$file" ]; then
    rm -f "$base/$file"
    echo "removed $base/$file"
  fi
done
rm -f "$base/$list"
for ((i = ${#folders[@]} - 1; i >= 0; i--)); do
  folder=$base${folders[i]:+/${folders[i]}}
  among "folder ${folders[i]}" "${listed[@]}" && [ -d "$folder" ] || continue
  if rmdir "$folder" 2>/dev/null; then
    echo "removed $folder"
  else
    echo "uninstall: kept $folder, which holds files of its own" >&2
  fi
done
for line in "${refused[@]}"; do
  echo "uninstall: left alone the list's '$line': make install writes no such path, or it leads out of $base" >&2
done
[ ${#refused[@]} -eq 0 ]
