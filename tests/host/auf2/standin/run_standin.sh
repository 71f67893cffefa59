#!/bin/bash
# Replays a script of video calls through the native stand-in (the filter
# linked in) and through the Windows stand-in loading tarvix.auf2 under Wine,
# both as the host AUF2_STANDIN_HOST names (see host_standin.cpp).
# Every call must succeed in both, their outputs must be identical to the
# byte, and both must read the registration table and its items as expected.
#
#   run_standin.sh SCRIPT WORK_DIR PREFIX NATIVE_STANDIN STANDIN MODULE EXPECTED_TABLE
#
# SCRIPT "-" makes no calls: the table alone.
set -uo pipefail
script=$1 work=$2 prefix=$3 native=$4 standin=$5 module=$6 expected_table=$7
support=$(dirname "$0")/../../../support
source "$support/wine_env.sh" win64
source "$support/same_as_native.sh"

mkdir -p "$work" && cd "$work" || fail "cannot enter $work"
if [ "$script" != - ]; then
    command -v ffmpeg >/dev/null || fail "ffmpeg is missing: it makes the clips (scripts/install-deps.sh)"
    # Transparent: the left quarter and a square moving across; alpha 128: a
    # band; alpha 1 and 254 alternating: a column.
    alpha='if(lt(X,W/4)+lt(abs(X-W/4-mod(N*7,W/2)),6)*lt(abs(Y-H*3/4),6),0,'
    alpha+='if(between(Y,H/3,H/2),128,if(lt(abs(X-W*7/8),2),1+253*mod(Y,2),255)))'
    # The clips the script names: clip NAME WIDTH HEIGHT FILE FRAMES.
    while read -r _ name width height file frames; do
        ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=${width}x$height:rate=25,noise=alls=10:allf=t" \
            -vf "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='$alpha'" -frames:v "$frames" \
            -f rawvideo -pix_fmt rgba "$file" 2>ffmpeg.log ||
            fail "ffmpeg cannot make the clip $name: $(tail -n 5 ffmpeg.log)"
    done < <(grep '^clip ' "$script")
fi

same_as_native "$native" "$standin" "$module" "$script" "$expected_table"
echo "$(grep -c '^line' native.results) calls: Wine and native identical, every call succeeded"
rm -f ./*.rgba native.pixels wine.pixels
