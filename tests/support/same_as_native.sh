# Sourced, after wine_env.sh, by the runners of the Windows host stand-ins.
#
#   same_as_native NATIVE_STANDIN STANDIN MODULE CALLS EXPECTED_TABLE
#
# Replays the CALLS (a file of the stand-in's, or "-") in the current folder
# through the native stand-in (the filter linked in, on one thread) and
# through the Windows stand-in loading MODULE under Wine, into native.* and
# wine.*. Every call must succeed in both, their outputs must be identical to
# the byte, and both must read the registration table as expected.
same_as_native() {
    local native=$1 standin=$2 module=$3 calls=$4 expected_table=$5 build
    # One thread natively: the module's threads under Wine, however many,
    # must give its bytes.
    VARNEL_THREADS=1 "$native" - "$calls" native.table native.results native.pixels 2>native.log ||
        fail "the native build: $(cat native.log)"
    wine "$standin" "$module" "$calls" wine.table wine.results wine.pixels >wine.log 2>&1 ||
        fail "$(basename "$module") under Wine: $(cat wine.log)"

    for build in native wine; do
        diff -u "$expected_table" $build.table >$build.table.diff ||
            fail "the $build build's registration table is not the expected one:" \
                "$(cat $build.table.diff)"
    done
    diff native.results wine.results >results.diff ||
        fail "the calls under Wine differ from the native ones (< native, > Wine):" \
            "$(head -n 20 results.diff)"
    cmp native.pixels wine.pixels || fail "the pixels under Wine differ from the native ones"
}
