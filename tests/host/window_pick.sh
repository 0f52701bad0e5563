#!/bin/sh
# Plays a window under X (run by xvfb-run) with the inspector on, paused, and
# a click on pixel (X, Y) of its picture, then saves it with F12: prints the
# names of the screenshots saved (the frame and the inspector's view).
#   window_pick.sh PROGRAM DIR X Y
set -eu
program=$1
dir=$2
x=$3
y=$4
. "$(dirname "$0")/window_open.sh"
xdotool key F2
sleep 1
xdotool key Pause
sleep 0.5
# The view drawn whole at 1x, centred in the window (the screen has room),
# its display panel 640 x 480 at (16, 64): the middle of pixel (x, y).
eval "$(xdotool getwindowgeometry --shell "$window")"
left=$(((WIDTH - 1600) / 2 + 16 + 2 * x + 1))
top=$(((HEIGHT - 960) / 2 + 64 + (y * 480 + 240) / 200))
xdotool mousemove --window "$window" "$left" "$top" click 1
sleep 1
xdotool key F12
tries=0
until [ "$(ls "$dir/new" | wc -l)" -ge 2 ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 400 ] || { echo "no screenshots" >&2; exit 1; }
  sleep 0.05
done
ls "$dir/new"
