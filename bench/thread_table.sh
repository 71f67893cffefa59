#!/bin/bash
# Collates the lines "figure|front end|frames|pass|threads|ms" that the
# benchmarks print, from one run or from runs of one program per thread
# count, into a table: ms per frame on 1, 2, 4 and 8 threads with the
# speed-up over one thread, the cost on one thread in plain remapping passes
# on one thread over the same frames ("plain remap, 1 thread"), and the
# 8-thread speed-up against its target: the lesser of 4 and 0.8 times the
# speed-up that the plain pass on threads ("plain remap, ..." on 1 and 8)
# gets on frames of the same size in the same input. Figures that come twice
# count at their best.
#
#   ... | bench/thread_table.sh
set -euo pipefail
awk -F'|' '
$1 != "figure" || $6 ~ /nan/ { next }
{
    key = $2 "|" $3 "|" $4
    cell = key SUBSEP $5
    if (!(cell in ms) || $6 < ms[cell]) ms[cell] = $6
    if (!(key in seen)) { seen[key] = 1; order[++rows] = key }
}
function size_of(frames) { return substr(frames, match(frames, /[0-9]+x[0-9]+/), RLENGTH) }
function one_thread(name) { return name ~ /, 1 thread$/ }
END {
    # the plain pass on one thread by frames, and its gain on threads by size
    for (r = 1; r <= rows; ++r) {
        split(order[r], f, "|")
        if (f[1] == "plain remap, 1 thread") {
            for (cell in ms) {
                split(cell, c, SUBSEP)
                if (c[1] == order[r] && (!(f[2] in plain) || ms[cell] < plain[f[2]]))
                    plain[f[2]] = ms[cell]
            }
        } else if (f[1] ~ /^plain remap/ && (order[r] SUBSEP 8) in ms && (order[r] SUBSEP 1) in ms) {
            plain_gain[size_of(f[2])] = ms[order[r] SUBSEP 1] / ms[order[r] SUBSEP 8]
        }
    }
    print "| front end | frames | pass | 1 thread | 2 | 4 | 8 | 1 thread in plain passes | 8 threads: speed-up (target) |"
    print "|---|---|---|---|---|---|---|---|---|"
    for (r = 1; r <= rows; ++r) {
        split(order[r], f, "|")
        if (one_thread(f[1])) continue
        one = ms[order[r] SUBSEP 1]
        line = "| " f[1] " | " f[2] " | " f[3]
        for (t = 1; t <= 8; t *= 2) {
            v = ms[order[r] SUBSEP t]
            if (v == "") line = line " | "
            else if (t == 1 || one == "") line = line sprintf(" | %.2f", v)
            else line = line sprintf(" | %.2f (%.2f×)", v, one / v)
        }
        size = size_of(f[2])
        line = line ((one != "" && f[2] in plain) ? sprintf(" | %.2f", one / plain[f[2]]) : " | ")
        eight = ms[order[r] SUBSEP 8]
        if (one != "" && eight != "" && f[1] !~ /^plain remap/) {
            line = line sprintf(" | %.2f×", one / eight)
            if (size in plain_gain) {
                target = 0.8 * plain_gain[size]
                line = line sprintf(" (%.2f×)", target < 4 ? target : 4)
            }
        }
        print line " |"
    }
}'
