#!/bin/bash
# Packs the plug-ins the way plug-ins of their hosts are handed out:
# - tarvix-VERSION.zip: tarvix.auf (the 32-bit host's), tarvix.auf2 (its
#   64-bit successor's), the manuals readme.txt (Japanese) and readme_en.txt
#   (English), both UTF-8 with a BOM and Windows line ends, and LICENSE;
# - tarvix-VERSION.au2pkg.zip: the package the successor installs when it is
#   dropped on its preview: Plugin/Varnel/tarvix.auf2, its English labels in
#   Language/, package.ini and package.txt (UTF-8, Windows line ends), the
#   manuals and the licence;
# - catalog-entry.json with md/varnel-developers.varnel.md, and
#   apm-entry.json: drafts of the entries of the successor's community
#   catalog and of the 32-bit host's package manager, with the packages'
#   hashes. Nothing is sent anywhere.
#
#   [DOWNLOAD_URL=U] [REPOSITORY_URL=R] scripts/dist.sh [AUF [AUF2 [OUT_DIR]]]
#   (defaults: the win32 and win64 builds' modules, dist/)
#
# DOWNLOAD_URL is the folder the release's files are downloaded from, and
# REPOSITORY_URL the project's page, where problems are reported; the
# manuals carry both and the release date. Without them the files are a
# draft: the entries carry placeholders that say so, the manuals blanks in
# their own words, and the script ends naming each blank's file and line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
module=${1:-$root/build/win32/tarvix.auf}
module2=${2:-$root/build/win64/tarvix.auf2}
out_dir=${3:-$root/dist}
placeholder=https://placeholder.invalid/give-make-dist
download_url=${DOWNLOAD_URL:-$placeholder-DOWNLOAD_URL}
repository_url=${REPOSITORY_URL:-$placeholder-REPOSITORY_URL}

[ -f "$module" ] || { echo "dist: $module is missing; run make win32 first" >&2; exit 1; }
[ -f "$module2" ] || { echo "dist: $module2 is missing; run make win64 first" >&2; exit 1; }
for tool in zip xxhsum; do
  command -v $tool >/dev/null || { echo "dist: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out_dir/md"
out_dir=$(cd "$out_dir" && pwd)
version=$(sed -n 's/^project(varnel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
zip_file=$out_dir/tarvix-$version.zip
package_file=$out_dir/tarvix-$version.au2pkg.zip
# The same sources give the same archives, whoever packs them, where and
# when: every entry dated from the last commit (or SOURCE_DATE_EPOCH),
# readable by all, stored without the owner's ids or the local time zone, in
# a fixed order.
stamp=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}
release_date=$(TZ=UTC date -d "@$stamp" +%F)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Text for Windows, from the file or standard input: the version filled in,
# Windows line ends.
windows_text() {
  sed "s/@VERSION@/$version/g; s/\$/\r/" "$@"
}

# Each manual and the words it leaves in a blank.
manuals=("readme.txt|（リリース時に記入）" "readme_en.txt|(to be filled in at release)")
# The text as sed's replacement takes it, with '|' its delimiter.
replacement() {
  printf '%s' "$1" | sed 's/[\\&|]/\\&/g'
}
# A manual of packaging/ with a BOM for the editors that guess the encoding,
# the release's date and addresses filled in, each address missing left as
# BLANK.
manual_text() {
  local name=$1 blank=$2
  printf '\xEF\xBB\xBF'
  sed "s|@RELEASE_DATE@|$release_date|g
       s|@DOWNLOAD_URL@|$(replacement "${DOWNLOAD_URL:-$blank}")|g
       s|@REPOSITORY_URL@|$(replacement "${REPOSITORY_URL:-$blank}")|g" "$root/packaging/$name" |
    windows_text
}

# Zips the files below the folder, in the order given, as the archive.
pack() {
  local folder=$1 archive=$2
  shift 2
  find "$folder" -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
  find "$folder" -exec env TZ=UTC touch -h -d "@$stamp" {} +
  rm -f "$archive"
  (cd "$folder" && TZ=UTC zip -q -X -D "$archive" "$@")
}

mkdir "$stage/zip"
cp "$module" "$stage/zip/tarvix.auf"
cp "$module2" "$stage/zip/tarvix.auf2"
for manual in "${manuals[@]}"; do
  manual_text "${manual%%|*}" "${manual#*|}" >"$stage/zip/${manual%%|*}"
done
windows_text "$root/LICENSE" >"$stage/zip/LICENSE"
pack "$stage/zip" "$zip_file" tarvix.auf tarvix.auf2 readme.txt readme_en.txt LICENSE

# One folder level below Plugin/, which hosts from beta30 on look into, so
# that uninstalling the package removes the folder.
package=$stage/au2pkg
mkdir -p "$package/Plugin/Varnel" "$package/Language"
cp "$module2" "$package/Plugin/Varnel/tarvix.auf2"
for text in English.tarvix.aul2 package.ini package.txt; do
  case $text in
    *.aul2) target=$package/Language/$text ;;
    *) target=$package/$text ;;
  esac
  windows_text "$root/packaging/aviutl2/$text" >"$target"
done
cp "$stage/zip/readme.txt" "$stage/zip/readme_en.txt" "$stage/zip/LICENSE" "$package/"
pack "$package" "$package_file" package.ini package.txt Plugin/Varnel/tarvix.auf2 \
  Language/English.tarvix.aul2 readme.txt readme_en.txt LICENSE

# The catalog knows a version by the XXH3-128 of its main file, as xxhsum
# -H2 prints it; the package manager checks SHA-384s in base64.
xxh3_128() {
  xxhsum -q -H2 "$1" | cut -d' ' -f1
}
sha384() {
  printf 'sha384-%s' "$(sha384sum "$1" | cut -d' ' -f1 | perl -ne 'chomp; print pack("H*", $_)' | base64 -w0)"
}

catalog_id=varnel-developers.varnel
cat >"$out_dir/catalog-entry.json" <<EOF
{
  "id": "$catalog_id",
  "name": "Varnel",
  "type": "フィルタプラグイン",
  "summary": "少数の色をまとめ静止部分のちらつきを抑える",
  "description": "./md/$catalog_id.md",
  "author": "Varnel developers",
  "repoURL": "$repository_url",
  "latest-version": "$version",
  "licenses": [
    {
      "type": "MIT",
      "isCustom": false,
      "copyrights": [{"years": "2026", "holder": "Varnel developers"}],
      "licenseBody": null
    }
  ],
  "tags": ["映像", "フィルタ", "色数削減", "ちらつき軽減"],
  "dependencies": [],
  "images": [],
  "installer": {
    "source": {"direct": "$download_url/tarvix-$version.au2pkg.zip"},
    "install": [
      {"action": "download"},
      {"action": "extract"},
      {"action": "copy", "from": "{tmp}/Plugin", "to": "{pluginsDir}"},
      {"action": "copy", "from": "{tmp}/Language", "to": "{dataDir}/Language"}
    ],
    "uninstall": [
      {"action": "delete", "path": "{pluginsDir}/Varnel"},
      {"action": "delete", "path": "{dataDir}/Language/English.tarvix.aul2"}
    ]
  },
  "version": [
    {
      "version": "$version",
      "release_date": "$release_date",
      "file": [{"path": "{pluginsDir}/Varnel/tarvix.auf2", "XXH3_128": "$(xxh3_128 "$module2")"}]
    }
  ]
}
EOF
sed "s/@VERSION@/$version/g" "$root/packaging/aviutl2/catalog-description.md" \
  >"$out_dir/md/$catalog_id.md"

cat >"$out_dir/apm-entry.json" <<EOF
{
  "id": "DEVELOPER-ID-PLACEHOLDER/Varnel",
  "name": "Varnel",
  "overview": "少数の色をまとめ静止部分のちらつきを抑える",
  "description": "Y・Cb・Cr の成分ごとに、少数の画素しか持たない値を近くの多数の値にまとめ、静止した部分のちらつきをフレームをまたいで抑える映像フィルタです。",
  "developer": "Varnel developers",
  "pageURL": "$repository_url",
  "downloadURLs": ["$download_url/tarvix-$version.zip"],
  "latestVersion": "$version",
  "files": [{"filename": "plugins/tarvix.auf"}],
  "releases": [
    {
      "version": "$version",
      "integrity": {
        "archive": "$(sha384 "$zip_file")",
        "file": [{"target": "plugins/tarvix.auf", "hash": "$(sha384 "$module")"}]
      }
    }
  ]
}
EOF
touch -d "@$stamp" "$out_dir/catalog-entry.json" "$out_dir/apm-entry.json" "$out_dir/md/$catalog_id.md"

missing=()
for variable in DOWNLOAD_URL REPOSITORY_URL; do
  [ -n "${!variable:-}" ] || missing+=("$variable")
done
if [ ${#missing[@]} -gt 0 ]; then
  without=${missing[*]}
  echo "dist: wrote a draft: without ${without/ / and }, the entries carry" \
    "placeholders and the manuals in both zips these blanks:" >&2
  for manual in "${manuals[@]}"; do
    name=${manual%%|*}
    for variable in "${missing[@]}"; do
      grep -n "@$variable@" "$root/packaging/$name" | while IFS=: read -r line _; do
        text=$(sed -n "${line}s/\r\$//p" "$stage/zip/$name")
        echo "dist:   $name line $line, for $variable: $text" >&2
      done
    done
  done
fi
printf '%s\n' "$zip_file" "$package_file" "$out_dir/catalog-entry.json" "$out_dir/apm-entry.json"
