#!/bin/bash
# Builds each module a second time in a fresh build folder, and packs the zip
# from either build under a different umask, time zone and file dates: the
# modules and the zips must be the same byte for byte.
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
first_zip=$(bash scripts/dist.sh "$root/build/$auf_preset/$auf" "$root/build/$auf2_preset/$auf2" \
    "$work/first") || fail "scripts/dist.sh failed"
for again in "$work/$auf_preset/$auf" "$work/$auf2_preset/$auf2"; do
    chmod 0700 "$again" && touch -d "2001-02-03 04:05:06" "$again"
done
second_zip=$(umask 077 && TZ=Asia/Tokyo bash scripts/dist.sh "$work/$auf_preset/$auf" \
    "$work/$auf2_preset/$auf2" "$work/second") || fail "scripts/dist.sh failed the second time"
cmp -s "$first_zip" "$second_zip" || fail "two packings of the same modules differ"
echo "the same bytes twice: ${modules[*]}; $(basename "$first_zip")"
