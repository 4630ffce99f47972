#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private virtual X server that is
# ready to accept connections before the command starts (the server reports
# its display number only once it listens), and stops that server after.
set -u
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/displayfd"
Xvfb -displayfd 4 -screen 0 64x64x24 -nolisten tcp -noreset \
  4>"$fifo_dir/displayfd" >"$fifo_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
read -r -t 60 display <"$fifo_dir/displayfd"
if [ -z "$display" ]; then
  echo "virtual display did not start:" >&2
  cat "$fifo_dir/xvfb.log" >&2
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
