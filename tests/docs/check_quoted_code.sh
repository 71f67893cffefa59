#!/bin/bash
# Fails, naming the page and what it quotes, when a page quotes code that is
# not there: a file or folder of the source (`reduce/reduce.h`,
# `threads/worker_pool.*`), a function (`reduce_frame()`) or a name in upper
# case (`REDUCE_CONTEXT`, `VARNEL_THREADS`). Paths below build/, dist/ or
# demo/, outside the checkout or below a placeholder (`PREFIX/bin`) are what
# a build or an install makes, and are not looked for.
#
#   check_quoted_code.sh ROOT
set -uo pipefail
cd "$1" || exit 2
pages=(README.md docs/*.md)
code=$(git ls-files '*.cpp' '*.h' '*.sh' '*.cmake' '*CMakeLists.txt' Makefile '*.json' '*.xml' '*.def' '*.ini' '*.yml')
faults=0 checked=0
miss() {
  echo "FAIL: $1 quotes \`$2\`, which $3" >&2
  faults=$((faults + 1))
}
for page in "${pages[@]}"; do
  while IFS= read -r quoted; do
    checked=$((checked + 1))
    case $quoted in
      build/* | dist/* | demo/* | /* | ~* | [A-Z]*/* | *' '*) ;;
      *[a-z0-9_]/*)
        path=${quoted%/}
        # A path with a * stands for the files it matches.
        compgen -G "$path" >/dev/null || miss "$page" "$quoted" "is no file or folder of the source"
        ;;
      *[a-z_]'()')
        grep -qw -- "${quoted%()}" $code || miss "$page" "$quoted" "no source defines or calls"
        ;;
      *[A-Z]_[A-Z]*)
        [[ $quoted =~ ^[A-Z][A-Z0-9_]*$ ]] || continue
        grep -qw -- "$quoted" $code || miss "$page" "$quoted" "no source names"
        ;;
    esac
  done < <(grep -o '`[^`]*`' "$page" | tr -d '`' | sort -u)
done
[ $faults -eq 0 ] || exit 1
echo "quoted code: every file, function and name among the ${checked} quotes of ${#pages[@]} pages is in the source"
