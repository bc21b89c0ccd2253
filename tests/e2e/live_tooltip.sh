#!/usr/bin/env bash
# The tooltip under Xvfb with a real pointer: it shows below the pointer after about 0.8 s,
# not at once, and is gone when the pointer leaves.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
WORK=$(mktemp -d)
FORM=$WORK/tip.vmf
"$VM" form new "$FORM" --caption "Tip test" --size 300x150 >/dev/null || fail "form new"
"$VM" form add "$FORM" --name Tipped >/dev/null || fail "form add"
"$VM" form set "$FORM" Tipped.Left=300 Tipped.Top=300 Tipped.Width=2400 Tipped.Height=600 \
  'Tipped.ToolTipText=Hello from the tooltip' >/dev/null || fail "form set"
"$VM" run "$FORM" > /dev/null 2> "$WORK/stderr" &
APP_PID=$!
wait_for 100 has_window 'Tip test' || { cat "$WORK/stderr"; fail "no window"; }
WIN=$(window_of 'Tip test')
settle_window "$WIN"
PX=$((X + 60)); PY=$((Y + 30))
tip_shown() { shot "$WORK/now.png"; [ "$(pixel "$WORK/now.png" "$PX" $((PY + 25)))" = ffffe1 ]; }
start=$(date +%s%N)
xdotool mousemove "$PX" "$PY"; sleep 0.2
# The tip's background is the tooltip colour (ffffe1), 21 px below the pointer.
tip_shown && fail "the tooltip showed at once"
wait_for 60 tip_shown || fail "no tooltip below the pointer ($(pixel "$WORK/now.png" "$PX" $((PY + 25))))"
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$elapsed_ms" -ge 700 ] || fail "the tooltip showed after $elapsed_ms ms, before the rest delay"
echo "tooltip shown after about $elapsed_ms ms"
xdotool mousemove $((X + 290)) $((Y + 140)); sleep 0.5
tip_shown && fail "the tooltip stayed after leaving"
echo "live_tooltip: ok"
