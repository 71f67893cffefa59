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
