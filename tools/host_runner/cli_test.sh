#!/usr/bin/env bash
# The host runner as its users meet it, one case per call:
#   cli_test.sh CASE RUNNER [FRAME...]
set -u
case=$1
runner=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL ($case): $*"
  for f in "$tmp"/out "$tmp"/err; do
    [ -f "$f" ] && { echo "--- $f"; head -n 40 "$f"; }
  done
  exit 1
}

case $case in
  missing_models)
    # One message naming the file, before anything else happens.
    "$runner" --base_dir "$tmp/none" --frames 30 >"$tmp/out" 2>"$tmp/err"
    rc=$?
    [ "$rc" -ne 0 ] || fail "exit status 0"
    lines=$(cat "$tmp/out" "$tmp/err" | wc -l)
    [ "$lines" -lt 20 ] || fail "$lines lines of output"
    [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "not one message"
    grep -q "^host_runner: cannot read model file $tmp/none/fssd_100_8bit_gray_4orient_rc1_v2.tflite: No such file or directory" \
      "$tmp/err" || fail "the message does not name the file and the reason"
    ;;
  corrupt_model)
    # A model the library cannot load: the run stops at the graph's first
    # error, says so once with the file's name, and fails.
    [ $# -eq 1 ] || fail "needs the model directory"
    mkdir "$tmp/models"
    cp "$1/fssd_anchors_v2.pb" "$tmp/models/"
    head -c 4096 /dev/zero >"$tmp/models/fssd_100_8bit_gray_4orient_rc1_v2.tflite"
    "$runner" --base_dir "$tmp/models" --frames 300 >"$tmp/out" 2>"$tmp/err"
    rc=$?
    [ "$rc" -eq 3 ] || [ "$rc" -eq 7 ] || fail "exit status $rc"
    [ "$(grep -c "^host_runner: " "$tmp/err")" -eq 1 ] || fail "not one message of the runner"
    # (The library's reason may span lines.)
    sed -n '/^host_runner: /,$p' "$tmp/err" |
      grep -q "$tmp/models/fssd_100_8bit_gray_4orient_rc1_v2.tflite" ||
      fail "the message does not name the model file"
    if [ "$rc" -eq 7 ]; then
      grep -q "^  frames refused:   1$" "$tmp/out" || fail "feeding went on after the graph failed"
    fi
    ;;
  unwritable_output)
    touch "$tmp/file"
    "$runner" --frames 3 --fps 0 --output_dir "$tmp/file/out" >"$tmp/out" 2>"$tmp/err"
    rc=$?
    [ "$rc" -ne 0 ] || fail "exit status 0"
    grep -q "^host_runner: cannot create output directory $tmp/file/out: Not a directory$" \
      "$tmp/err" || fail "no reason given"
    ;;
  full_output)
    # Results that cannot be written fail the run, with the reason.
    "$runner" --frames 3 --fps 0 >/dev/full 2>"$tmp/err"
    rc=$?
    [ "$rc" -ne 0 ] || fail "exit status 0"
    grep -q "^host_runner: cannot write standard output: No space left on device$" \
      "$tmp/err" || fail "no reason given"
    "$runner" --help >/dev/full 2>"$tmp/err" && fail "--help: exit status 0"
    grep -q "^host_runner: cannot write standard output: No space left on device$" \
      "$tmp/err" || fail "--help: no reason given"
    ;;
  help)
    "$runner" --help | head -n 5 >"$tmp/out"
    rc=${PIPESTATUS[0]}
    [ "$rc" -eq 0 ] || fail "exit status $rc"
    grep -q "^Usage: host_runner \[OPTION\]... \[FILE|DIRECTORY\]...$" "$tmp/out" ||
      fail "no usage line"
    ;;
  two_files)
    [ $# -eq 2 ] || fail "needs two frames"
    # Paced so that the first frame is answered before the second comes,
    # and slowly enough that the last frame follows the previous output by
    # more than the drain's quiet time (its face must still be reported).
    "$runner" --fps 2 "$1" "$2" >"$tmp/out" 2>"$tmp/err"
    rc=$?
    [ "$rc" -eq 0 ] || fail "exit status $rc"
    grep -q "^$1: face at .* in 640x480, .* in its 640x480 pixels" "$tmp/out" || fail "no face line for $1"
    grep -q "^$2: face at .* in 640x480, .* in its 640x480 pixels" "$tmp/out" || fail "no face line for $2"
    grep -q "^  frames sent:      2$" "$tmp/out" || fail "not two frames sent"
    grep -q "^  faces reported:   2$" "$tmp/out" || fail "not two faces"
    ;;
  sigint)
    # Job control on: a background job keeps Ctrl-C as a terminal's
    # foreground job would have it. Standard output is a pipe.
    set -m
    mkfifo "$tmp/pipe"
    cat "$tmp/pipe" >"$tmp/out" &
    reader=$!
    "$runner" --frames 100000 --fps 100 --progress_every 10 >"$tmp/pipe" 2>"$tmp/err" &
    pid=$!
    # Ctrl-C once frames are flowing (the first progress line).
    for _ in $(seq 100); do
      [ -s "$tmp/err" ] && break
      sleep 0.1
    done
    sleep 0.5
    kill -INT "$pid"
    wait "$pid"
    rc=$?
    wait "$reader"
    [ "$rc" -eq 130 ] || fail "exit status $rc"
    grep -q "^summary:$" "$tmp/out" || fail "no summary"
    grep -q "^  interrupted: feeding stopped after [0-9]* of 100000 frames$" "$tmp/out" ||
      fail "the summary does not say it was interrupted"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "ok ($case)"
