#!/bin/bash
# Packs the modules with scripts/dist.sh and checks the archive as a user gets
# it: exactly tarvix.auf and tarvix.auf2 (the modules as built), the manuals
# readme.txt and readme_en.txt in UTF-8 with a BOM and Windows line ends, and
# the MIT licence.
#
#   check_dist.sh DIST_SCRIPT MODULE MODULE2 WORK_DIR VERSION
set -uo pipefail
dist=$1 module=$2 module2=$3 work=$4 version=$5
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work" && mkdir -p "$work/out" "$work/unpacked" || fail "cannot make $work"
# The AviUtl zip is the first of the files it writes. Its output is read to
# the end: a reader that left after the first line would make dist.sh die of
# SIGPIPE when it writes the next ones.
written=$(bash "$dist" "$module" "$module2" "$work/out" 2>"$work/dist.log") ||
    fail "scripts/dist.sh failed: $(tail -n 3 "$work/dist.log")"
zip_file=${written%%$'\n'*}
[ "$(basename "$zip_file")" = "tarvix-$version.zip" ] || fail "the archive is named $zip_file"
entries=$(unzip -Z1 "$zip_file" | sort | tr '\n' ' ')
[ "$entries" = "LICENSE readme.txt readme_en.txt tarvix.auf tarvix.auf2 " ] ||
    fail "the archive holds: $entries"
unzip -q "$zip_file" -d "$work/unpacked" || fail "the archive does not unpack"
cd "$work/unpacked" || fail "cannot enter the unpacked archive"

cmp -s tarvix.auf "$module" || fail "the archive's tarvix.auf is not the module built"
cmp -s tarvix.auf2 "$module2" || fail "the archive's tarvix.auf2 is not the module built"
for manual in readme.txt readme_en.txt; do
    [ "$(head -c 3 $manual | od -An -tx1 | tr -d ' ')" = "efbbbf" ] ||
        fail "$manual does not start with a UTF-8 BOM"
    iconv -f UTF-8 -t UTF-8 $manual >/dev/null 2>&1 || fail "$manual is not valid UTF-8"
    grep -q "Varnel version $version" $manual || fail "$manual does not give version $version"
done
for text in readme.txt readme_en.txt LICENSE; do
    [ "$(grep -c $'\r$' $text)" -eq "$(wc -l <$text)" ] || fail "$text has lines without CRLF"
done
grep -q "^MIT License" LICENSE && grep -q "Copyright (c) 2026 Varnel developers" LICENSE ||
    fail "LICENSE is not the MIT licence of the Varnel developers"
echo "$zip_file: $entries"
