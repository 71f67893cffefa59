#!/bin/bash
# make install, twice, then make uninstall, with DESTDIR at a staging root
# whose name has a space and that has some of the folders already, one with a
# file of its own: each install must say what it put where, and what it
# replaced; the files must be the build's and the sources'; and the root must
# be left as it was, every mode and file, but for what the user added
# meanwhile, which stays with the folders that hold it. One case runs the
# script from a checkout whose path has a space. Then uninstall of a list
# edited to name paths that install does not write, each beside a decoy it
# would reach: every decoy must survive, and uninstall must name each line and
# fail.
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
# Runs install or uninstall ($1) of the case's checkout into its staging root,
# through make or, from the checkout with a space, the script alone; its
# output in $work/$1.out. One that never ends fails.
run() {
  if [ "$checkout" = make ]; then
    env -u MAKEFLAGS -u MAKELEVEL timeout 300 make -C "$root" JOBS=2 "$1" DESTDIR="$staged" PREFIX="$prefix"
  else
    timeout 60 bash "$spaced/scripts/install.sh" "$1" "$spaced/build/linux" "$staged" "$prefix"
  fi >"$work/$1.out" 2>&1
  local status=$?
  [ $status -ne 124 ] || echo "(it had not ended when its time ran out)" >>"$work/$1.out"
  return $status
}
ran() {
  echo "$checkout $1 PREFIX=$prefix: $(tail -n 5 "$work/$1.out")"
}
# The lines in which install says what it did with each file, sorted, their
# explanations after a comma left out.
said() {
  grep -E '^(installed|replaced|kept) ' "$work/install.out" | sed 's/,.*//' | LC_ALL=C sort
}

umask 022
{ rm -rf "$work" && mkdir -p "$work"; } || fail "cannot make $work"
env -u MAKEFLAGS -u MAKELEVEL make -C "$root" JOBS=2 linux >"$work/make.log" 2>&1 ||
  fail "make linux failed; see $work/make.log"
# A checkout as the script sees it, by a path with a space.
spaced="$work/check out"
{ mkdir "$spaced" && ln -s "$root/scripts" "$root/build" "$spaced/"; } || fail "cannot make $spaced"

# One line a file install puts below PREFIX: its mode, its source in the
# checkout, its place.
installed=(
  "755 build/linux/varnel bin/varnel"
  "644 docs/varnel.1 share/man/man1/varnel.1"
  "644 build/linux/frei0r/varnel.so lib/frei0r-1/varnel.so"
  "644 host/frei0r/frei0r_varnel.xml share/kdenlive/effects/frei0r_varnel.xml"
)
# One line a case: make or the checkout with a space; PREFIX; a file below
# PREFIX that is there before the install, which replaces it; a file the user
# adds after the install, below the root. Each - if none.
cases=(
  "make|/usr/local|-|-"
  "make|/usr/local|bin/varnel|usr/local/share/kdenlive/effects/mine.xml"
  "make|/opt/varnel|-|-"
  "make|/opt/var nel|-|-"
  "spaced|/usr/local|-|-"
)
for case in "${cases[@]}"; do
  IFS='|' read -r checkout prefix present added <<<"$case"
  staged="$work/staging root" expected=$work/expected
  rm -rf "$staged" "$expected"
  { mkdir -p "$staged/usr/local/share/man" "$staged/opt" && chmod 0700 "$staged/opt" &&
    echo "the user's" >"$staged/usr/local/share/notes"; } || fail "cannot stage $staged"
  [ "$present" = - ] || mkdir -p "$(dirname "$staged$prefix/$present")" || fail "cannot stage $present"
  cp -a "$staged" "$expected" || fail "cannot copy $staged"
  [ "$present" = - ] || echo "an older one" >"$staged$prefix/$present" || fail "cannot stage $present"

  run install || fail "$(ran install)"
  want=$(for line in "${installed[@]}"; do
    target=${line##* }
    if [ "$target" = "$present" ]; then echo "replaced $staged$prefix/$target"; else
      echo "installed $staged$prefix/$target"; fi
  done | LC_ALL=C sort)
  [ "$(said)" = "$want" ] || fail "$checkout install PREFIX=$prefix said
$(said)
instead of
$want"
  for line in "${installed[@]}"; do
    read -r mode source target <<<"$line"
    cmp -s "$root/$source" "$staged$prefix/$target" ||
      fail "$checkout install PREFIX=$prefix did not install $source as $target"
    [ "$(stat -c %a "$staged$prefix/$target")" = "$mode" ] ||
      fail "$checkout install PREFIX=$prefix installed $target with mode $(stat -c %a "$staged$prefix/$target")"
  done
  # A second install finds the folders there and must not forget it made them.
  run install || fail "$(ran install)"
  want=$(for line in "${installed[@]}"; do echo "kept $staged$prefix/${line##* }"; done | LC_ALL=C sort)
  [ "$(said)" = "$want" ] || fail "$checkout install PREFIX=$prefix, again, said
$(said)
instead of
$want"
  if [ "$added" != - ]; then
    echo "the user's" >"$staged/$added" || fail "cannot add $added"
    mkdir -p "$(dirname "$expected/$added")" && cp "$staged/$added" "$expected/$added"
  fi
  run uninstall || fail "$(ran uninstall)"

  diff <(tree "$expected") <(tree "$staged") >"$work/difference" ||
    fail "$checkout uninstall PREFIX=$prefix (there before: $present, added: $added) did not leave the root as it was:
$(cat "$work/difference")"
done

# One line a decoy: the line added to the list, and the path it reaches,
# below the staging root (ROOT) or beside it (WORK), a folder if it ends in /.
decoys=(
  "file /etc/decoy|ROOT/etc/decoy"
  "folder /usr/local/../../../decoy-folder|WORK/decoy-folder/"
  "file /usr/local/share/../../../../decoy|WORK/decoy"
  "folder /usr/local/share/mine|ROOT/usr/local/share/mine/"
)
checkout=make prefix=/usr/local staged="$work/staging root"
rm -rf "$staged" && mkdir -p "$staged/usr/local/share/man" || fail "cannot stage $staged"
run install || fail "$(ran install)"
survivors=()
for decoy in "${decoys[@]}"; do
  IFS='|' read -r line path <<<"$decoy"
  path=${path/#ROOT/$staged} path=${path/#WORK/$work}
  case $path in
    */) mkdir -p "$path" ;;
    *) mkdir -p "$(dirname "$path")" && echo decoy >"$path" ;;
  esac || fail "cannot make the decoy $path"
  echo "$line" >>"$staged/usr/local/share/varnel/installed" || fail "cannot edit the list"
  survivors+=("$path")
done
# The folders of the Kdenlive effect, which install made, moved out of the
# root and linked back: the list's own lines now lead out of it.
{ mv "$staged/usr/local/share/kdenlive" "$work/linked" &&
  ln -s "$work/linked" "$staged/usr/local/share/kdenlive"; } || fail "cannot link the effects out"
survivors+=("$work/linked/effects/frei0r_varnel.xml")

run uninstall && fail "uninstall of an edited list succeeded: $(cat "$work/uninstall.out")"
for path in "${survivors[@]}"; do
  [ -e "$path" ] || fail "uninstall of an edited list removed $path: $(cat "$work/uninstall.out")"
done
for decoy in "${decoys[@]}"; do
  grep -qF "'${decoy%%|*}'" "$work/uninstall.out" ||
    fail "uninstall did not name the list's line ${decoy%%|*}: $(cat "$work/uninstall.out")"
done
for line in "${installed[@]}"; do
  target=$staged/usr/local/${line##* }
  [[ $target == */kdenlive/* ]] || [ ! -e "$target" ] || fail "uninstall of an edited list left $target"
done
echo "make install twice and make uninstall leave the root as it was: ${#cases[@]} cases;" \
  "uninstall of an edited list leaves ${#survivors[@]} decoys"
