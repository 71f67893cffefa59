#!/bin/bash
# Builds each module a second time in a fresh build folder, and packs the
# packages from either build under a different umask, time zone and file
# dates: the modules, the archives and the catalog entries must be the same
# byte for byte.
#
#   check_reproducible.sh ROOT WORK_DIR
set -uo pipefail
root=$1 work=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# One line a module: the preset that builds it, its target, and the file the
# build leaves in its build folder. The first two are the ones zipped.
modules=(
    "win32 tarvix tarvix.auf"
    "win64 tarvix_auf2 tarvix.auf2"
    "native varnel_frei0r_module frei0r/varnel.so"
)

rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"
cd "$root" || fail "cannot enter $root"
for module in "${modules[@]}"; do
    read -r preset target file <<<"$module"
    built=$root/build/$preset/$file
    again=$work/$preset
    [ -f "$built" ] || fail "$built is missing: build the $preset preset first"
    { cmake --preset "$preset" -B "$again" -DVARNEL_TESTS=OFF &&
        cmake --build "$again" --target "$target" -j 2; } >"$work/$preset.log" 2>&1 ||
        fail "the second $preset build failed; see $work/$preset.log"
    cmp -s "$built" "$again/$file" || fail "$file differs between two builds of the same sources"
done

read -r auf_preset _ auf <<<"${modules[0]}"
read -r auf2_preset _ auf2 <<<"${modules[1]}"
first=$(bash scripts/dist.sh "$root/build/$auf_preset/$auf" "$root/build/$auf2_preset/$auf2" \
    "$work/first" 2>/dev/null) || fail "scripts/dist.sh failed"
for again in "$work/$auf_preset/$auf" "$work/$auf2_preset/$auf2"; do
    chmod 0700 "$again" && touch -d "2001-02-03 04:05:06" "$again"
done
second=$(umask 077 && TZ=Asia/Tokyo bash scripts/dist.sh "$work/$auf_preset/$auf" \
    "$work/$auf2_preset/$auf2" "$work/second" 2>/dev/null) ||
    fail "scripts/dist.sh failed the second time"
[ -n "$first" ] || fail "scripts/dist.sh wrote nothing"
# Every file it writes, the archives and the entries with their hashes.
while read -r packed; do
    cmp -s "$packed" "$work/second/${packed#"$work/first/"}" ||
        fail "two packings of the same modules differ in $(basename "$packed")"
done <<<"$first"
echo "the same bytes twice: ${modules[*]}; $(echo $(basename -a $first))"
