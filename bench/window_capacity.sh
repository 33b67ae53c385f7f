#!/usr/bin/env bash
# The editor in a real window (under Xvfb) on a big layout: opening it, whole view (V),
# redraw (X), pan (F8 / F7, a whole window right and back) and zoom (tools 7 and 8 at
# the middle of the drawing), each timed as the CPU the orb process spends on it
# (utime + stime from /proc, per frame), with screenshots by `import` to look at, and
# the idle CPU afterwards.
#     bench/window_capacity.sh LAYOUT.ORB [path/to/orb] [screenshot folder]
set -e
cd "$(dirname "$0")/.."
layout=$(realpath "$1")
orb=$(realpath "${2:-build/orb}")
shots=${3:-/tmp/orb-window-capacity}
mkdir -p "$shots"
display=:$((70 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $orbpid $xvfb 2>/dev/null' EXIT
sleep 1
export DISPLAY=$display
hz=$(getconf CLK_TCK)
start=$(date +%s.%N)
(cd data && exec "$orb" --scale 1 "$layout" >/dev/null 2>&1) &
orbpid=$!
ticks() { awk '{print $14 + $15}' "/proc/$orbpid/stat"; }
xdotool search --sync --name ORB >/dev/null 2>&1
win=$(xdotool search --name ORB | head -1)
# The title screen waits for a key; the layout is read before it shows.
sleep 1
xdotool key --window "$win" space
sleep 1
t=$(ticks)
awk -v t="$t" -v hz="$hz" 'BEGIN { printf "opening (start, read, first view): %.0f ms of CPU\n", 1000 * t / hz }'
import -window root "$shots/opened.png"
per_key() {  # label count keys...
    local label=$1 count=$2
    shift 2
    local t0 t1 i
    t0=$(ticks)
    for ((i = 0; i < count; i++)); do
        for k in "$@"; do
            xdotool key --window "$win" "$k"
            sleep 0.3
        done
    done
    t1=$(ticks)
    awk -v a="$t0" -v b="$t1" -v n="$((count * $#))" -v hz="$hz" -v l="$label" \
        'BEGIN { printf "%s: %.1f ms of CPU a frame (%d frames)\n", l, 1000 * (b - a) / hz / n, n }'
}
per_key "V whole view" 5 v
import -window root "$shots/whole-view.png"
per_key "X redraw of the whole view" 5 x
per_key "F8/F7 pan at the whole view" 3 F8 F7
# Zoom in around the middle: tool 7, marker and corner by clicks, right click runs it.
geometry=$(xdotool getwindowgeometry "$win" | awk '/Geometry/ {print $2}')
echo "window $geometry"
eval "$(xdotool getwindowgeometry --shell "$win")"
click() { xdotool mousemove --window "$win" "$1" "$2" click "$3"; sleep 0.3; }
click 559 166 3   # tool 7, zoom in (right click on its button)
click 240 240 1   # the marker
t0=$(ticks)
click 250 248 3   # zoom into the marker's neighbourhood
t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "zoom in: %.1f ms of CPU\n", 1000 * (b - a) / hz }'
import -window root "$shots/zoomed.png"
per_key "X redraw zoomed" 5 x
per_key "F8/F7 pan zoomed" 3 F8 F7
import -window root "$shots/panned.png"
t0=$(ticks)
sleep 5
t1=$(ticks)
awk -v a="$t0" -v b="$t1" -v hz="$hz" 'BEGIN { printf "idle: %.1f %% of a core over 5 s\n", 100 * (b - a) / hz / 5 }'
