#!/bin/bash
# make install, twice, then make uninstall, with DESTDIR at a staging root
# that has some of the folders already, one with a file of its own: the root
# must be left as it was, every mode and file, but for what the user added
# meanwhile, which stays with the folders that hold it.
#
#   check_install.sh ROOT WORK_DIR
set -uo pipefail
root=$1 work=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The tree below a folder: each entry's type, mode and path, and each file's
# contents.
tree() {
  (cd "$1" && find . -printf '%y %m %p\n' | LC_ALL=C sort && find . -type f -exec md5sum {} + | LC_ALL=C sort)
}
make_() {
  env -u MAKEFLAGS -u MAKELEVEL make -C "$root" JOBS=2 "$@" >>"$work/make.log" 2>&1 ||
    fail "make $* failed; see $work/make.log"
}

umask 022
{ rm -rf "$work" && mkdir -p "$work"; } || fail "cannot make $work"
# One line a case: PREFIX, and a file the user adds after the install (or -).
cases=(
  "/usr/local -"
  "/usr/local usr/local/share/kdenlive/effects/mine.xml"
  "/opt/varnel -"
)
for case in "${cases[@]}"; do
  read -r prefix added <<<"$case"
  staged=$work/root expected=$work/expected
  rm -rf "$staged" "$expected"
  { mkdir -p "$staged/usr/local/share/man" "$staged/opt" && chmod 0700 "$staged/opt" &&
    echo "the user's" >"$staged/usr/local/share/notes"; } || fail "cannot stage $staged"
  cp -a "$staged" "$expected" || fail "cannot copy $staged"

  make_ install DESTDIR="$staged" PREFIX="$prefix"
  for file in bin/varnel share/man/man1/varnel.1 lib/frei0r-1/varnel.so \
    share/kdenlive/effects/frei0r_varnel.xml share/varnel/installed; do
    [ -f "$staged$prefix/$file" ] || fail "make install PREFIX=$prefix did not install $file"
  done
  [ -x "$staged$prefix/bin/varnel" ] || fail "make install left varnel not executable"
  # A second install finds the folders there and must not forget it made them.
  make_ install DESTDIR="$staged" PREFIX="$prefix"
  if [ "$added" != - ]; then
    echo "the user's" >"$staged/$added" || fail "cannot add $added"
    mkdir -p "$(dirname "$expected/$added")" && cp "$staged/$added" "$expected/$added"
  fi
  make_ uninstall DESTDIR="$staged" PREFIX="$prefix"

  diff <(tree "$expected") <(tree "$staged") >"$work/difference" ||
    fail "make uninstall PREFIX=$prefix (added: $added) did not leave the root as it was:
$(cat "$work/difference")"
done
echo "make install twice and make uninstall leave the root as it was: ${#cases[@]} cases"
