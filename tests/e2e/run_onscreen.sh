#!/usr/bin/env bash
# `vellumark run` live under Xvfb: the form's window opens whole on the screen, centred, and a
# form larger than the screen at its top left.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x 800x600x24
WORK=$(mktemp -d)
FRAME_ALLOWANCE=64   # the room the window leaves for a window manager's frame on each axis

vm() { QT_QPA_PLATFORM=offscreen "$VM" "$@" 2>/dev/null; }
# check NAME W H X Y: a form of W x H pixels opens with its window at X, Y.
check() {
  local form=$WORK/$1.vmf
  vm form new "$form" --caption "$1" --size "$2x$3" >/dev/null || fail "form new $1"
  "$VM" run "$form" > "$WORK/stdout" 2> "$WORK/stderr" &
  APP_PID=$!
  wait_for 100 has_window "$1" || { cat "$WORK/stderr"; fail "no run window for $1"; }
  settle_window "$(window_of "$1")"
  [ "$X $Y" = "$4 $5" ] || fail "$1: the window opened at $X, $Y, not at $4, $5"
  kill "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=
}
check small 400 300 $(((800 - 400 - FRAME_ALLOWANCE) / 2)) $(((600 - 300 - FRAME_ALLOWANCE) / 2))
check large 1000 700 0 0
echo PASS
