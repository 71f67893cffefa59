# Sourced by the Wine tests of the 64-bit module: a headless 64-bit Wine with
# a prefix of the tests' own, which must not go looking for components it
# cannot download. Needs $prefix set.
export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
