#!/usr/bin/env bash
# CPU the editor's window costs under a stream of mouse motion without a GPU: starts
# Xvfb, opens examples/inverter.ORB, moves the pointer over the drawing window at
# about 60 events a second for 10 s, and reports the share of one core the orb
# process used (utime + stime from /proc), with an idle period for comparison.
#     bench/window_motion_cpu.sh [path/to/orb] [extra orb options]
set -e
cd "$(dirname "$0")/.."
orb=${1:-build/orb}
shift || true
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1600x1200x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $orbpid $xvfb 2>/dev/null' EXIT
sleep 1
export DISPLAY=$display
"$orb" "$@" examples/inverter.ORB >/dev/null 2>&1 &
orbpid=$!
sleep 2
xdotool search --sync --name ORB windowactivate --sync >/dev/null 2>&1 || true
xdotool key space
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$orbpid/stat"; }
hz=$(getconf CLK_TCK)
measure() {  # label seconds command...
    local label=$1 secs=$2
    shift 2
    local t0 s0
    t0=$(ticks)
    s0=$(date +%s.%N)
    "$@"
    local t1 s1
    t1=$(ticks)
    s1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$hz" -v l="$label" \
        'BEGIN { printf "%s: %.1f %% of a core over %.1f s\n", l, 100 * (b - a) / hz / (e - s), e - s }'
}
motion() {  # one xdotool process, so the events come at the rate asked for
    local args=() i
    for ((i = 0; i < 600; i++)); do
        args+=(mousemove $((300 + (i % 200) * 3)) $((300 + (i % 50) * 4)) sleep 0.0166)
    done
    xdotool "${args[@]}"
    echo "motion events: 600"
}
measure idle 10 sleep 10
measure motion 10 motion
