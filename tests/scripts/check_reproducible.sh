#!/bin/bash
# Builds each module, and varnel, a second time in a fresh build folder, and
# packs the packages from either build under a different umask, time zone and
# file dates: the binaries, the archives, the catalog entries and the .deb
# must be the same byte for byte.
#
#   check_reproducible.sh ROOT WORK_DIR
set -uo pipefail
root=$1 work=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# One line a module: the preset that builds it, its target, and the file the
# build leaves in its build folder. The first two are the ones zipped, the
# last two the ones in the .deb.
modules=(
    "win32 tarvix tarvix.auf"
    "win64 tarvix_auf2 tarvix.auf2"
    "native varnel_frei0r_module frei0r/varnel.so"
    "native varnel varnel"
)

{ rm -rf "$work" && mkdir -p "$work"; } || fail "cannot make $work"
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
read -r so_preset _ so <<<"${modules[2]}"
read -r cli_preset _ cli <<<"${modules[3]}"
# Packs with dist.sh and deb.sh the binaries below FOLDER into OUT_DIR,
# printing the files written.
pack() {
    local folder=$1 out=$2
    bash scripts/dist.sh "$folder/$auf_preset/$auf" "$folder/$auf2_preset/$auf2" "$out" 2>/dev/null &&
        bash scripts/deb.sh "$folder/$cli_preset/$cli" "$folder/$so_preset/$so" "$out" 2>/dev/null
}
first=$(pack "$root/build" "$work/first") || fail "packing failed"
for module in "${modules[@]}"; do
    read -r preset _ file <<<"$module"
    chmod 0700 "$work/$preset/$file" && touch -d "2001-02-03 04:05:06" "$work/$preset/$file"
done
(umask 077 && TZ=Asia/Tokyo pack "$work" "$work/second" >/dev/null) || fail "packing failed the second time"
[ -n "$first" ] || fail "packing wrote nothing"
# Every file written, the archives and the entries with their hashes.
while read -r packed; do
    cmp -s "$packed" "$work/second/${packed#"$work/first/"}" ||
        fail "two packings of the same binaries differ in $(basename "$packed")"
done <<<"$first"
echo "the same bytes twice: ${modules[*]}; $(xargs -d '\n' basename -a <<<"$first" | tr '\n' ' ')"
