#!/bin/bash
# Packs the built modules with scripts/dist.sh, once without the addresses
# and once with them, and checks what the hosts and the catalogs read: the
# successor's package entries and texts, and the draft entries, whose hashes
# are computed again here.
#
#   check_dist_packages.sh ROOT WORK_DIR
set -uo pipefail
root=$1 work=$2
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
auf=$root/build/win32/tarvix.auf auf2=$root/build/win64/tarvix.auf2
[ -f "$auf" ] && [ -f "$auf2" ] || fail "build the win32 and win64 presets first"
version=$(sed -n 's/^project(varnel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"

# Text for the hosts: UTF-8 without a BOM, every line ending in CR LF.
check_windows_text() {
    local file=$1 name=$2
    iconv -f UTF-8 -t UTF-8 "$file" >/dev/null || fail "$name is not UTF-8"
    [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' ')" != efbbbf ] || fail "$name starts with a BOM"
    [ -z "$(grep -v $'\r$' "$file")" ] || fail "$name has a line without CR LF"
}

placeholders=$(bash "$root/scripts/dist.sh" "$auf" "$auf2" "$work/placeholders" 2>"$work/warning") ||
    fail "dist.sh failed without the addresses"
grep -q placeholder "$work/warning" || fail "dist.sh did not say the entries carry placeholders"
grep -q 'placeholder' "$work/placeholders/catalog-entry.json" || fail "no placeholder in the catalog entry"
DOWNLOAD_URL=https://example.org/releases REPOSITORY_URL=https://example.org/varnel \
    bash "$root/scripts/dist.sh" "$auf" "$auf2" "$work/dist" >/dev/null 2>&1 || fail "dist.sh failed"
dist=$work/dist

# The successor's package: entries named with '/', the module one folder
# below Plugin/, nothing else but the texts.
package=$dist/tarvix-$version.au2pkg.zip
entries=$(unzip -Z1 "$package" | sort | paste -sd' ')
expected="LICENSE Language/English.tarvix.aul2 Plugin/Varnel/tarvix.auf2 package.ini package.txt readme.txt"
[ "$entries" = "$expected" ] || fail "the package holds $entries"
unzip -q "$package" -d "$work/unpacked" || fail "cannot unzip the package"
cmp -s "$work/unpacked/Plugin/Varnel/tarvix.auf2" "$auf2" || fail "the package's module is not the build's"
for text in package.ini package.txt Language/English.tarvix.aul2; do
    check_windows_text "$work/unpacked/$text" "$text"
done
ini=$(tr -d '\r' <"$work/unpacked/package.ini")
# The id stays the same across versions, so that a new one replaces the old.
for line in '[package]' 'id=varnel' "name=Varnel $version" 'uninstallSubFolderFile=1'; do
    grep -qxF "$line" <<<"$ini" || fail "package.ini lacks $line"
done
grep -q '^information=.' <<<"$ini" || fail "package.ini has no information"

# The catalog entry: every field, the version's hash computed again.
catalog=$dist/catalog-entry.json
jq -e . "$catalog" >/dev/null || fail "catalog-entry.json is not JSON"
for field in id name type summary description author repoURL latest-version licenses tags \
    dependencies images installer version; do
    jq -e "has(\"$field\")" "$catalog" >/dev/null || fail "catalog-entry.json has no $field"
done
[ "$(jq -r '.["latest-version"]' "$catalog")" = "$version" ] || fail "latest-version is not $version"
[ "$(jq -r '.version[-1].version' "$catalog")" = "$version" ] || fail "the last version is not $version"
[ "$(jq -r '.summary | length' "$catalog")" -le 35 ] || fail "the summary is over 35 characters"
hash=$(jq -r '.version[-1].file[0].XXH3_128' "$catalog")
[[ $hash =~ ^[0-9a-f]{32}$ ]] || fail "the hash $hash is not 32 lowercase hex digits"
[ "$hash" = "$(xxhsum -H2 "$auf2" | cut -d' ' -f1)" ] || fail "the hash is not tarvix.auf2's XXH3-128"
[ "$(jq -r .repoURL "$catalog")" = https://example.org/varnel ] || fail "repoURL is not the one given"
[ "$(jq -r .installer.source.direct "$catalog")" = "https://example.org/releases/tarvix-$version.au2pkg.zip" ] ||
    fail "the installer does not download the package from the address given"
description=$(jq -r .description "$catalog")
[ -s "$dist/${description#./}" ] || fail "the description $description is not beside the entry"

# The package manager's entry: the archive's and the module's SHA-384.
apm=$dist/apm-entry.json
jq -e . "$apm" >/dev/null || fail "apm-entry.json is not JSON"
sha384() { printf 'sha384-%s' "$(openssl dgst -sha384 -binary "$1" | base64 -w0)"; }
[ "$(jq -r '.releases[-1].integrity.archive' "$apm")" = "$(sha384 "$dist/tarvix-$version.zip")" ] ||
    fail "the archive's integrity is not its SHA-384"
[ "$(jq -r '.releases[-1].integrity.file[0].hash' "$apm")" = "$(sha384 "$auf")" ] ||
    fail "tarvix.auf's integrity is not its SHA-384"
[ "$(jq -r '.files[0].filename' "$apm")" = plugins/tarvix.auf ] || fail "the file is not plugins/tarvix.auf"
[ "$(jq -r '.name | length' "$apm")" -le 25 ] || fail "the name is over 25 characters"
[ "$(jq -r '.overview | length' "$apm")" -le 35 ] || fail "the overview is over 35 characters"
[ "$(jq -r .latestVersion "$apm")" = "$version" ] || fail "latestVersion is not $version"
echo "packages and entries checked: $(echo $(basename -a $placeholders))"
