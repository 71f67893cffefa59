#!/bin/bash
# Fails, naming the file and the include, when a folder includes a header of
# the project from a folder it may not use, in quotes or in angle brackets,
# or a header of the core that is not among those it shows the front ends.
# Includes of the same folder by plain name ("sequence_file.h") are always
# allowed. It checks every source file of the checkout that git does not
# ignore, committed or not.
#
#   scripts/check_layering.sh
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

# folder: the folders its files may include, besides their own. The most
# specific folder that holds a file decides. What both Windows modules share
# lies in host/windows_module, since no adapter may include another's files;
# tests/support holds the failing allocator tests hand the core. cli's
# folders are its jobs, each using only those below it: the stop signals,
# the input and the output, the run over them, and the watch over the run.
rules='
reduce:
scale: reduce
frames: reduce scale
host/windows_module:
host/auf: reduce scale host/windows_module
host/auf2: reduce scale frames threads host/windows_module
threads: reduce
host/frei0r: reduce scale frames threads
cli: reduce scale frames threads
cli/signals:
cli/input: reduce scale
cli/output: cli/signals
cli/session: reduce scale frames threads cli/signals cli/input cli/output
cli/watch: reduce scale cli/input cli/output cli/session
tests/support: reduce
tests/reference: reduce
tests/reduce: reduce threads tests/support tests/reference
tests/threads: reduce threads tests/support
tests/scale: reduce scale threads tests/support tests/reference
tests/frames: reduce scale frames threads cli tests/cli tests/support tests/reference
tests/host/auf: reduce scale host/auf tests/support tests/reference
tests/host/auf2: reduce scale frames threads host/auf2 tests/support tests/reference
tests/host/frei0r: reduce scale frames host/frei0r tests/support tests/reference
tests/host/front_ends: reduce scale frames host/auf2 host/frei0r tests/host/auf2 tests/host/frei0r tests/support
tests/cli: reduce scale frames threads cli tests/support tests/reference
bench: reduce scale frames threads cli tests/support tests/reference tests/host
fuzz: reduce scale cli threads tests/cli tests/reference tests/support
'

# A folder's face: the headers of it that the front ends and the folders
# between them and it may include. The folder itself, the tests, the fuzzers
# and the benchmarks see all of it; scale's kernels choose by the processor's
# features and read ahead, as the core's do.
faces='
reduce: reduce/reduce.h reduce/counting.h reduce/code_frames.h
scale<reduce: reduce/kernel_table.h reduce/prefetch.h
'
sees_all() {
    case $1 in reduce/* | tests/* | fuzz/* | bench/*) return 0 ;; esac
    return 1
}

# Whether `file` may include `header` of a folder with a face.
in_face() {
    local file=$1 header=$2 line folder
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        folder=${line%%:*}
        case $folder in
            *'<'*)
                inside "$file" "${folder%%<*}" && inside "$header" "${folder#*<}" || continue
                ;;
            *) inside "$header" "$folder" || continue ;;
        esac
        [[ " ${line#*:} " == *" $header "* ]] && return 0
    done <<<"$faces"
    # A folder with no face line shows all its headers.
    ! grep -q "^${header%%/*}:" <<<"$faces"
}

# The rule of the most specific folder holding `file`, as "folder: allowed...".
rule_for() {
    local file=$1 best='' line folder
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        folder=${line%%:*}
        case $file in
            "$folder"/*) [ ${#folder} -gt ${#best} ] && best=$folder && best_line=$line ;;
        esac
    done <<<"$rules"
    [ -n "$best" ] && echo "$best_line"
}

# True when `header` lies in `folder` or below it.
inside() {
    case $1 in "$2"/*) return 0 ;; esac
    return 1
}

# The project's top folders: an include in angle brackets that starts with
# one of them is the project's too, not the system's.
top_folders=$(sed -n 's|^\([a-z0-9_]*\)[/:].*|\1|p' <<<"$rules" | sort -u | paste -sd'|')

files=$(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c') || {
    echo "layering: not a git checkout, so there is no list of the files to check" >&2
    exit 2
}

faults=0
while IFS= read -r file; do
    rule=$(rule_for "$file")
    if [ -z "$rule" ]; then
        echo "$file: no folder of the layering table holds it"
        faults=$((faults + 1))
        continue
    fi
    own=${rule%%:*}
    allowed="$own${rule#*:}"
    while IFS=: read -r line header; do
        [[ $header == */* ]] || continue
        ok=false
        for folder in $allowed; do
            inside "$header" "$folder" && ok=true && break
        done
        $ok || {
            echo "$file:$line: includes \"$header\", outside what $own may use ($allowed)"
            faults=$((faults + 1))
            continue
        }
        if ! inside "$header" "$own" && ! sees_all "$file" && ! in_face "$file" "$header"; then
            echo "$file:$line: includes \"$header\", which is not among the headers its folder shows"
            faults=$((faults + 1))
        fi
    done < <(grep -n -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+("[^"]+"|<[^>]+>)' "$file" |
        sed -E -n -e 's/^([0-9]+):.*"([^"]+)"/\1:\2/p' \
            -e "s/^([0-9]+):.*<(($top_folders)\/[^>]+)>/\1:\2/p")
done <<<"$files"

[ $faults -eq 0 ] || { echo "layering: $faults includes out of place" >&2; exit 1; }
echo "layering: every include keeps to the table"
