#!/bin/bash
# scripts/release.sh in a commit of its own, with a make that writes stand-ins
# for make dist's and make deb's files: dist/ is emptied first, SHA256SUMS
# verifies every file written and only those, and it is dated from the commit;
# without the addresses, the last line says the release is a draft.
# (The real files, from two clones, are compared by hand: a full release
# builds every preset.)
#
#   check_release.sh ROOT WORK_DIR
set -uo pipefail
root=$1 work=$2
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

{ rm -rf "$work" && mkdir -p "$work/repo/scripts" "$work/repo/dist"; } || fail "cannot make $work"
cd "$work/repo" || fail "cannot enter $work/repo"
cp "$root/scripts/release.sh" scripts/ || fail "cannot copy scripts/release.sh"
echo "from an earlier release" >dist/tarvix-0.01.zip
# The stand-in make: each target writes a file named for it, make dist one in
# md/ too, as the real ones do.
cat >"$work/make" <<'EOF'
#!/bin/bash
mkdir -p dist/md
echo "$1" >"dist/$1.out"
[ "$1" != dist ] || echo "$1" >dist/md/entry.md
EOF
chmod +x "$work/make"
{ git init -q && git add scripts && GIT_COMMITTER_DATE=@1700000000 git -c user.name=t -c user.email=t@t.invalid \
  commit -q -m release; } || fail "cannot commit"

(unset SOURCE_DATE_EPOCH DOWNLOAD_URL REPOSITORY_URL && bash scripts/release.sh "$work/make") \
  >"$work/release.log" 2>&1 || fail "scripts/release.sh failed: $(cat "$work/release.log")"
tail -n 1 "$work/release.log" | grep -q '^release: a draft' ||
  fail "without the addresses, release.sh did not end saying it made a draft: $(cat "$work/release.log")"
[ -f dist/tarvix-0.01.zip ] && fail "a file of an earlier release is left in dist/"
listed=$(awk '{ print $2 }' dist/SHA256SUMS | tr '\n' ' ')
[ "$listed" = "deb.out dist.out md/entry.md " ] || fail "SHA256SUMS lists $listed"
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not verify"
[ "$(stat -c %Y dist/SHA256SUMS)" = 1700000000 ] || fail "SHA256SUMS is not dated from the commit"

(unset SOURCE_DATE_EPOCH && DOWNLOAD_URL=https://example.org/releases REPOSITORY_URL=https://example.org/varnel \
  bash scripts/release.sh "$work/make") >"$work/given.log" 2>&1 ||
  fail "scripts/release.sh failed with the addresses: $(cat "$work/given.log")"
! grep -q draft "$work/given.log" || fail "with the addresses, release.sh still speaks of a draft"
echo "release.sh: an emptied dist/, SHA256SUMS over $listed, a draft only without the addresses"
