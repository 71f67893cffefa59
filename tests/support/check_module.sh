#!/bin/bash
# Checks what a host sees of a Windows module of the project without running
# it: a module of the MACHINE (objdump's file format, such as pei-i386) that
# needs only the IMPORTS, exports the EXPORTS under those plain names and
# nothing else, has no time stamp in its headers (the same sources give the
# same file), and carries the project's VERSION (such as 0.05) of the product
# Varnel and its own file name in its version resource. IMPORTS and EXPORTS
# are lists of names, one word each.
#
#   check_module.sh OBJDUMP STRINGS MODULE VERSION MACHINE IMPORTS EXPORTS
set -uo pipefail
objdump=$1 strings=$2 module=$3 version=$4 machine=$5
imports_expected=$(tr ' ' '\n' <<<"$6" | sort -u | tr '\n' ' ')
exports_expected=$(tr ' ' '\n' <<<"$7" | sort -u | tr '\n' ' ')
name=$(basename "$module")
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[ -f "$module" ] || fail "$module is missing: build its Windows preset first (make win32 win64)"
# i686-w64-mingw32-objdump comes with binutils-mingw-w64-i686, and so on.
tool_arch=${objdump%%-*}
for tool in "$objdump" "$strings"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (binutils-mingw-w64-${tool_arch//_/-})"
done
headers=$(TZ=UTC "$objdump" -p "$module") || fail "$objdump cannot read $module"

grep -q "file format $machine\$" <<<"$headers" || fail "$name is not a module of the format $machine"
grep -q "^Time/Date.*Jan  1 00:00:00 1970" <<<"$headers" ||
    fail "the module's headers carry a time stamp: $(grep -m 1 "^Time/Date" <<<"$headers")"

imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers" | sort -u | tr '\n' ' ')
[ "$imports" = "$imports_expected" ] ||
    fail "the module imports from: $imports (only $imports_expected expected)"

# Named exports, and every entry of the address table (exports by ordinal too).
names=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
             on && /^[[:space:]]*$/ {on = 0}
             on && /^[[:space:]]*\[/ {print $NF}' <<<"$headers" | sort -u | tr '\n' ' ')
entries=$(awk '/Export Address Table -- Ordinal Base/ {on = 1; next}
               on && /^[[:space:]]*$/ {on = 0}
               on && /Export RVA/ {n++}
               END {print n + 0}' <<<"$headers")
[ "$names" = "$exports_expected" ] && [ "$entries" -eq "$(wc -w <<<"$exports_expected")" ] ||
    fail "the module exports: ${names:-nothing} ($entries entries); only $exports_expected expected"

# The version strings, each followed by its value, in UTF-16 as resources are.
texts=$("$strings" -el "$module")
for field in "FileVersion $version" "ProductVersion $version" "ProductName Varnel" \
    "OriginalFilename $name"; do
    [ "$(grep -A1 -x "${field% *}" <<<"$texts" | tail -n 1)" = "${field#* }" ] ||
        fail "the version resource does not give $field"
done
# The fixed part: signature FEEF04BD, then file and product version
# MAJOR.MINOR.0.0, each half a little-endian pair of 16-bit numbers.
IFS=. read -r major minor <<<"$version"
major=$((10#$major)) minor=$((10#$minor))
high=$(printf '%02x%02x%02x%02x' $((minor & 255)) $((minor >> 8)) $((major & 255)) $((major >> 8)))
hex=$(od -An -tx1 -v "$module" | tr -d ' \n')
grep -q "bd04effe00000100${high}00000000${high}" <<<"$hex" ||
    fail "the version resource's numbers are not $major.$minor.0.0"

echo "$name: $machine, imports $imports, exports $names, version $version"
