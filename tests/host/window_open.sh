# Sourced by the window scripts (run by xvfb-run), with $program and $dir
# set: opens the program's window at scale 1, its screenshots going to
# $dir/new and its output to $dir/window.log, ended with the script, and
# focuses it ($window; its process $pid).
mkdir -p "$dir/new"
"$program" --scale 1 --screenshot-dir "$dir/new" >"$dir/window.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
window=$(xdotool search --sync --pid "$pid" | head -n 1)
xdotool windowfocus --sync "$window"
sleep 1
