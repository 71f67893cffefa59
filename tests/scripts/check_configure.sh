#!/bin/bash
# Runs scripts/configure.sh on a small project of its own whose compiler and
# library come and go, as on a machine where the packages are installed only
# after a first make: once a configure succeeds, the release flags must be
# those of a folder configured afresh, whatever failed before. Also checks
# that a folder configured well is kept, that a configure that succeeds prints
# nothing and that one that fails shows CMake's error.
#
#   check_configure.sh ROOT WORK_DIR CXX
set -uo pipefail
root=$1 work=$2 cxx=$3
configure=$root/scripts/configure.sh
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

rm -rf "$work" || fail "cannot remove $work"
mkdir -p "$work/src" "$work/bin" || fail "cannot make $work"
# The compiler is $work/bin/c++, "installed" as a link to CXX; the library is
# the file $work/library.
cat >"$work/src/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(scratch LANGUAGES CXX)
if(NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "the library ${LIBRARY} is missing")
endif()
EOF
args=(-S "$work/src" -DCMAKE_CXX_COMPILER="$work/bin/c++" -DCMAKE_BUILD_TYPE=Release
    -DLIBRARY="$work/library")

install_both() {
    ln -s "$cxx" "$work/bin/c++" || fail "cannot link $cxx"
    touch "$work/library" || fail "cannot make $work/library"
}
release_flags() {
    sed -n 's/^CMAKE_CXX_FLAGS_RELEASE:STRING=//p' "$1/CMakeCache.txt"
}

install_both
cmake -B "$work/fresh" "${args[@]}" >"$work/fresh.log" 2>&1 ||
    fail "the scratch project does not configure; see $work/fresh.log"
expected=$(release_flags "$work/fresh")
[[ $expected == *-O* ]] || fail "a fresh configure's release flags have no -O: '$expected'"

# One line a history: its name, then its steps in order.
#   -cc +cc -lib +lib  the compiler or the library goes or comes
#   fail ok            scripts/configure.sh, which must fail or succeed
#   raw                plain cmake, which must fail: a folder from before the stamp
#   -cache             CMakeCache.txt removed by hand, CMakeFiles/ left
histories=(
    "a missing compiler, then installed: -cc fail +cc ok"
    "a missing compiler, then a missing library: -cc -lib fail +cc fail +lib ok"
    "a second failure with nothing installed: -cc fail fail +cc ok"
    "a failed plain configure from before the stamp: -cc raw +cc ok"
    "a cache removed by hand after a good configure: ok -cache -cc fail +cc ok"
)

for history in "${histories[@]}"; do
    name=${history%%:*}
    build=$work/build
    rm -rf "$build" "$work/bin/c++" "$work/library"
    install_both
    for step in ${history#*:}; do
        case $step in
            -cc) rm -f "$work/bin/c++" ;;
            +cc) ln -s "$cxx" "$work/bin/c++" ;;
            -lib) rm -f "$work/library" ;;
            +lib) touch "$work/library" ;;
            -cache) rm -f "$build/CMakeCache.txt" ;;
            raw)
                cmake -B "$build" "${args[@]}" >/dev/null 2>&1 &&
                    fail "$name: plain cmake configured"
                ;;
            ok)
                bash "$configure" "$build" "${args[@]}" >"$work/out" 2>"$work/err" ||
                    fail "$name: the configure failed: $(cat "$work/err")"
                [ -s "$work/out" ] && fail "$name: a configure that succeeded printed: $(cat "$work/out")"
                ;;
            fail)
                bash "$configure" "$build" "${args[@]}" >"$work/out" 2>&1 &&
                    fail "$name: the configure succeeded"
                grep -q "CMake Error" "$work/out" || fail "$name: the failed configure hid CMake's error"
                ;;
            *) fail "$name: no step '$step'" ;;
        esac
    done
    flags=$(release_flags "$build")
    [ "$flags" = "$expected" ] ||
        fail "$name: release flags '$flags', where a fresh configure gives '$expected'"

    # A folder configured well is configured again on top of what it has.
    touch "$build/CMakeFiles/kept" || fail "$name: no CMakeFiles/ after a configure"
    bash "$configure" "$build" "${args[@]}" >/dev/null 2>&1 || fail "$name: configuring again failed"
    [ -f "$build/CMakeFiles/kept" ] || fail "$name: a folder configured well was wiped"
done
echo "release flags '$expected' after each of ${#histories[@]} histories"
