# Sourced, with the architecture (win32 or win64), by what runs Windows
# programs of the project: a headless Wine of that architecture with a prefix
# of the caller's own, which must not go looking for components it cannot
# download. Needs $prefix set.
#
#   source wine_env.sh ARCH
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

case ${1-} in
    win32 | win64) ;;
    *) fail "wine_env.sh takes the architecture, win32 or win64, not '${1-}'" ;;
esac
export WINEPREFIX=$prefix
export WINEARCH=$1
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# make_wine_prefix LOG: makes the prefix on the first run (Wine's first start
# takes seconds, later ones a fraction of a second) and waits until it has
# finished setting itself up in the background, so that what runs next in it
# is neither slowed nor refused by that.
make_wine_prefix() {
    [ -f "$prefix/system.reg" ] && return
    rm -rf "$prefix"
    wineboot --init >"$1" 2>&1 || fail "wineboot could not make a Wine prefix: $(tail -n 5 "$1")"
    wineserver -w
}
