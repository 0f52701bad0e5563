#!/bin/sh
# Plays a window under X (run by xvfb-run) with a viewer's keys sent by
# xdotool: pauses it, steps back twice, goes to the start and a second on,
# with an F12 screenshot after each. Prints each screenshot's name, in
# order, and keeps it as DIR/shot-K.png.
#   window_keys.sh PROGRAM DIR
set -eu
program=$1
dir=$2
. "$(dirname "$0")/window_open.sh"
k=0
# F12, and the picture it saved (written whole: listed only once complete).
shot() {
  xdotool key F12
  tries=0
  until ls "$dir/new"/*.png >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 400 ] || { echo "no screenshot after $k" >&2; exit 1; }
    sleep 0.05
  done
  k=$((k + 1))
  for f in "$dir/new"/*.png; do
    basename "$f"
    mv "$f" "$dir/shot-$k.png"
  done
}
xdotool key Pause
shot
xdotool key comma
shot
xdotool key comma
shot
xdotool key Home
shot
xdotool key Right
shot
