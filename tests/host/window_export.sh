#!/bin/sh
# Plays a window under X (run by xvfb-run) and exports a marked section with
# a viewer's keys sent by xdotool: a key for the program, the start mark, the
# end mark a little later and at once F7 (before the loop goes back to the
# start). Waits for the export's line on standard error (in DIR/window.log),
# the file beside the screenshots in DIR/new.
#   window_export.sh PROGRAM DIR START_MARK_KEY END_MARK_KEY
set -eu
program=$1
dir=$2
start=$3
end=$4
. "$(dirname "$0")/window_open.sh"
xdotool key space
sleep 0.3
xdotool key "$start"
sleep 0.8
xdotool key "$end" F7
tries=0
until grep -q "exported\|cannot export" "$dir/window.log"; do
  tries=$((tries + 1))
  [ "$tries" -lt 600 ] || { echo "no export after 30 s" >&2; exit 1; }
  sleep 0.05
done
