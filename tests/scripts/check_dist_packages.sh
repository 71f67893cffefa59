#!/bin/bash
# Packs the built modules with scripts/dist.sh, once without the addresses
# and once with them, and checks what the hosts and the catalogs read: the
# successor's package entries and texts, the manuals with their blanks filled
# or listed, and the draft entries, whose hashes are computed again here.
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

# The manuals, each with the words it leaves in a blank, and their sections
# side by side: the English one is written for its readers, but each section
# of the one has its match in the other, in the same order.
manuals="readme.txt readme_en.txt"
blank_of() { case $1 in readme.txt) echo '（リリース時に記入）' ;; *) echo '(to be filled in at release)' ;; esac; }
sections="
何をするフィルタか|What it does
何に向いているか|What it is for
動作環境|Requirements
動作確認について|How it has been tested
インストール|Installing
設定|Settings
おすすめの設定|Suggested settings
知っておいてほしいこと|Good to know
大きなフレームやエラーのときの動作|Large frames and errors
AviUtl2 版（tarvix.auf2）で違うところ|What differs in AviUtl2 (tarvix.auf2)
更新履歴|Changes
配布・不具合の報告|Download and bug reports
ライセンス|Licence"
# The manual as shipped in ZIP, without the BOM and the CR of each line.
shipped() { unzip -p "$1" "$2" | sed '1s/^\xEF\xBB\xBF//; s/\r$//'; }
# The line of packaging/MANUAL that holds each of the placeholders given
# (@NAME@=VALUE ...), filled in as the shipped manual must have it.
filled_lines() {
    local manual=$1 line pair
    shift
    while IFS= read -r line; do
        for pair in "$@"; do line=${line//"${pair%%=*}"/"${pair#*=}"}; done
        echo "$line"
    done < <(grep -F -e "${1%%=*}" "$root/packaging/$manual")
}
# A manual of ZIP whose lines of placeholders do not read as filled_lines says.
check_filled() {
    local zip=$1 manual=$2 pair text
    shift 2
    text=$(shipped "$zip" "$manual")
    for pair in "$@"; do
        while IFS= read -r line; do
            grep -qxF -- "$line" <<<"$text" || fail "$manual in $(basename "$zip") lacks: $line"
        done < <(filled_lines "$manual" "$pair")
    done
    ! grep -q '@[A-Z_]*@' <<<"$text" || fail "$manual in $(basename "$zip") keeps a placeholder"
}

# Without the addresses: the date of the last commit, the addresses left blank,
# and each blank named with its file and line.
commit_date=$(TZ=UTC date -d "@$(git -C "$root" log -1 --format=%ct)" +%F) ||
    fail "cannot read the last commit's date"
placeholders=$(env -u SOURCE_DATE_EPOCH -u DOWNLOAD_URL -u REPOSITORY_URL \
    bash "$root/scripts/dist.sh" "$auf" "$auf2" "$work/placeholders" 2>"$work/warning") ||
    fail "dist.sh failed without the addresses"
grep -q "^dist: wrote a draft: .*placeholders" "$work/warning" ||
    fail "dist.sh did not say it wrote a draft: $(cat "$work/warning")"
grep -q 'placeholder' "$work/placeholders/catalog-entry.json" || fail "no placeholder in the catalog entry"
for manual in $manuals; do
    blank=$(blank_of "$manual")
    for zip in "$work/placeholders/tarvix-$version.zip" "$work/placeholders/tarvix-$version.au2pkg.zip"; do
        check_filled "$zip" "$manual" "@RELEASE_DATE@=$commit_date" "@DOWNLOAD_URL@=$blank" \
            "@REPOSITORY_URL@=$blank"
    done
    # One line of the warning for each blank, where it stands.
    blanks=$(shipped "$work/placeholders/tarvix-$version.zip" "$manual" | grep -nF -- "$blank" |
        sed -E "s/^([0-9]+):(.*)/\1 \2/")
    [ -n "$blanks" ] || fail "$manual has no blank"
    listed=$(sed -n -E "s/^dist:   $manual line ([0-9]+), for [A-Z_]+: /\1 /p" "$work/warning")
    [ "$listed" = "$blanks" ] ||
        fail "the warning lists [$listed] as the blanks of $manual, not [$blanks]"
done

# With the addresses, one of them with the characters a sed replacement takes
# for its own, and the date from SOURCE_DATE_EPOCH.
download=https://example.org/releases repository='https://example.org/varnel?a=1&b=|2'
SOURCE_DATE_EPOCH=1700000000 DOWNLOAD_URL=$download REPOSITORY_URL=$repository \
    bash "$root/scripts/dist.sh" "$auf" "$auf2" "$work/dist" >/dev/null 2>"$work/given" ||
    fail "dist.sh failed"
[ ! -s "$work/given" ] || fail "dist.sh warned with the addresses given: $(cat "$work/given")"
dist=$work/dist
for zip in "$dist/tarvix-$version.zip" "$dist/tarvix-$version.au2pkg.zip"; do
    for manual in $manuals; do
        check_filled "$zip" "$manual" "@RELEASE_DATE@=2023-11-14" "@DOWNLOAD_URL@=$download" \
            "@REPOSITORY_URL@=$repository"
        unzip -p "$zip" "$manual" >"$work/manual"
        [ "$(head -c 3 "$work/manual" | od -An -tx1 | tr -d ' ')" = efbbbf ] ||
            fail "$manual in $(basename "$zip") does not start with a BOM"
        [ -z "$(grep -v $'\r$' "$work/manual")" ] || fail "$manual has a line without CR LF"
    done
    headings=$(shipped "$zip" readme.txt | sed -n 's/^■ //p')
    [ "$headings" = "$(cut -d'|' -f1 <<<"${sections#?}")" ] ||
        fail "readme.txt's sections are not those the test pairs: $headings"
    headings=$(shipped "$zip" readme_en.txt | sed -n 's/^■ //p')
    [ "$headings" = "$(cut -d'|' -f2 <<<"${sections#?}")" ] ||
        fail "readme_en.txt's sections are not those of readme.txt: $headings"
done

# The successor's package: entries named with '/', the module one folder
# below Plugin/, nothing else but the texts.
package=$dist/tarvix-$version.au2pkg.zip
entries=$(unzip -Z1 "$package" | sort | paste -sd' ')
expected="LICENSE Language/English.tarvix.aul2 Plugin/Varnel/tarvix.auf2 package.ini package.txt readme.txt readme_en.txt"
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
[ "$(jq -r .repoURL "$catalog")" = "$repository" ] || fail "repoURL is not the one given"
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
