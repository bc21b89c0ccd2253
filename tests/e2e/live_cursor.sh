#!/usr/bin/env bash
# A label's mouse pointer made from a picture far larger than an X server takes as a cursor:
# the live program scales it down and goes on running while the pointer is over the label.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
need convert
WORK=$(mktemp -d)
FORM=$WORK/cursor.vmf

convert -size 2100x2100 xc:'#2060c0' "$WORK/huge.png" || fail "convert"
"$VM" form new "$FORM" --caption "Cursor test" --size 300x150 >/dev/null || fail "form new"
"$VM" form add "$FORM" --name Big >/dev/null || fail "form add"
"$VM" form set "$FORM" Big.Left=300 Big.Top=300 Big.Width=2400 Big.Height=900 \
  "Big.MouseIcon=$WORK/huge.png" Big.MousePointer=99 >/dev/null || fail "form set"

"$VM" run "$FORM" --events > "$WORK/events" 2> "$WORK/stderr" &
APP_PID=$!
wait_for 100 has_window 'Cursor test' || { cat "$WORK/stderr"; fail "no window"; }
settle_window "$(window_of 'Cursor test')"
xdotool mousemove $((X + 60)) $((Y + 40)); sleep 0.5
xdotool mousemove $((X + 80)) $((Y + 50)); sleep 0.5
grep -q '^Big MouseEnter$' "$WORK/events" || fail "no MouseEnter: $(cat "$WORK/events")"
kill -0 "$APP_PID" 2>/dev/null || { cat "$WORK/stderr"; fail "the program ended while its cursor was shown"; }
xdotool mousemove $((X + 290)) $((Y + 140)); sleep 0.5
kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after the pointer left"
echo "live_cursor: ok"
