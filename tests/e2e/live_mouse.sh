#!/usr/bin/env bash
# The live program under Xvfb with a real pointer: hover effects, a click that opens the
# hyperlink and raises the events in order, leaving, and a see-through part of a label.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
WORK=$(mktemp -d)
FORM=$WORK/live.vmf

"$VM" form new "$FORM" --caption "Live test" --size 400x200 >/dev/null || fail "form new"
"$VM" form add "$FORM" --name Link >/dev/null || fail "form add Link"
"$VM" form add "$FORM" --name Glass >/dev/null || fail "form add Glass"
"$VM" form set "$FORM" Link.Left=300 Link.Top=300 Link.Width=2400 Link.Height=600 \
  'Link.Caption=Open the link' Link.Font.Size=14 Link.MouseOverEffect=3 Link.Hyperlink=4 \
  'Link.HyperUrl=sales team' 'Link.HyperSubject=Price list & terms' Link.ForeColor=0 Link.BackColor=16777215 >/dev/null || fail "form set Link"
"$VM" form set "$FORM" Glass.Left=300 Glass.Top=1500 Glass.Width=2400 Glass.Height=900 \
  'Glass.Caption=Glass' Glass.Font.Size=24 Glass.BackStyle=0 >/dev/null || fail "form set Glass"

cat > "$WORK/opener" <<'SH'
#!/bin/sh
printf '%s\n' "$#" > "$0.args"
for a in "$@"; do printf '%s\n' "$a" >> "$0.args"; done
SH
chmod +x "$WORK/opener"

VELLUMARK_OPENER=$WORK/opener "$VM" run "$FORM" --events > "$WORK/events" 2> "$WORK/stderr" &
APP_PID=$!
wait_for 100 has_window 'Live test' || { cat "$WORK/stderr"; fail "no window"; }
WIN=$(window_of 'Live test')
settle_window "$WIN"
# Link is at (20, 20) px in the form, 160 x 40; Glass at (20, 100), 160 x 60.
LX=$((X + 20)); LY=$((Y + 20))
xdotool mousemove $((X + 390)) $((Y + 190)); sleep 0.3
shot "$WORK/before.png"

xdotool mousemove $((LX + 40)) $((LY + 20)); sleep 0.5
shot "$WORK/over.png"
region_differs "$WORK/before.png" "$WORK/over.png" "$LX" "$LY" 160 40 || fail "hovering did not change the label's pixels"
grep -q '^Link MouseEnter$' "$WORK/events" || fail "no MouseEnter: $(cat "$WORK/events")"

xdotool click 1; sleep 0.5
wait_for 50 test -f "$WORK/opener.args" || fail "the opener was not started"
[ "$(sed -n 1p "$WORK/opener.args")" = 1 ] || fail "the opener got $(sed -n 1p "$WORK/opener.args") arguments"
[ "$(sed -n 2p "$WORK/opener.args")" = "Mailto:sales%20team?Subject=Price%20list%20%26%20terms" ] || fail "the opener got $(sed -n 2p "$WORK/opener.args")"
order=$(grep -E '^Link (MouseDown|MouseUp|Click)' "$WORK/events" | awk '{print $2}' | tr '\n' ' ')
[ "$order" = "MouseDown MouseUp Click " ] || fail "events in the wrong order: $order"
grep -qE '^Link MouseUp 1 0 ' "$WORK/events" || fail "MouseUp without its arguments: $(grep MouseUp "$WORK/events")"

xdotool mousemove $((X + 390)) $((Y + 190)); sleep 0.5
shot "$WORK/after.png"
grep -q '^Link MouseExit$' "$WORK/events" || fail "no MouseExit"
region_differs "$WORK/before.png" "$WORK/after.png" "$LX" "$LY" 160 40 && fail "leaving did not restore the label's pixels"

# A see-through corner of the transparent label still counts as over it.
xdotool mousemove $((X + 20 + 150)) $((Y + 100 + 55)); sleep 0.5
grep -q '^Glass MouseEnter$' "$WORK/events" || fail "the see-through part of Glass did not count as over it"
[ "$(pixel "$WORK/after.png" $((X + 20 + 150)) $((Y + 100 + 55)))" = "$(pixel "$WORK/after.png" $((X + 390)) $((Y + 190)))" ] \
  || fail "the corner of Glass is not see-through"

echo "live_mouse: ok"
