#!/bin/bash
# make release: empties dist/ and writes into it everything a release
# attaches: the .deb (make deb), the AviUtl zip, the successor's .au2pkg.zip,
# the catalog and package-manager entries (make dist), and SHA256SUMS over
# them all. Every file is dated from the last commit, so that two clean
# clones of one commit give the same bytes with the same toolchain. Without
# DOWNLOAD_URL and REPOSITORY_URL, which make dist writes into the manuals
# and the entries, the release is a draft, and the last lines say so.
#
#   scripts/release.sh [MAKE]   (MAKE: the make that runs the Makefile's
#                                targets, by default make)
set -euo pipefail
cd "$(dirname "$0")/.."
make_cmd=${1:-make}

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) ||
    { echo "release: not a git checkout: set SOURCE_DATE_EPOCH to date the files" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "release: the work tree has uncommitted changes; the files still take the last commit's date" >&2
fi

# A file of an earlier release left in dist/ would be attached to this one.
rm -rf dist
"$make_cmd" deb
# Last, so that the blanks of a draft it lists stay in view.
"$make_cmd" dist
sums=$(cd dist && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs sha256sum)
echo "$sums" >dist/SHA256SUMS
touch -d "@$SOURCE_DATE_EPOCH" dist/SHA256SUMS
echo "release: dist/ holds:"
(cd dist && find . -type f -printf '  %P\n' | LC_ALL=C sort)
if [ -z "${DOWNLOAD_URL:-}" ] || [ -z "${REPOSITORY_URL:-}" ]; then
  echo "release: a draft, with the blanks make dist listed above:" \
    "make release DOWNLOAD_URL=... REPOSITORY_URL=... fills them" >&2
fi
