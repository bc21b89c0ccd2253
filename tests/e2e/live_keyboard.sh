#!/usr/bin/env bash
# The live program under Xvfb from the keyboard: Tab reaches the link labels in TabIndex order
# (past plain text and a label that is no tab stop), and Return opens the focused link, then
# raises Click, with no mouse event.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
WORK=$(mktemp -d)
FORM=$WORK/keys.vmf

"$VM" form new "$FORM" --caption "Keyboard test" --size 400x240 >/dev/null || fail "form new"
# Placed A, Plain, B, Off, C; TabIndex makes the order A, C, B.
place() {  # NAME TOP TABINDEX HYPERLINK TABSTOP
  "$VM" form add "$FORM" --name "$1" >/dev/null || fail "form add $1"
  "$VM" form set "$FORM" "$1.Left=300" "$1.Top=$2" "$1.Width=2400" "$1.Height=450" "$1.Caption=$1" \
    "$1.TabIndex=$3" "$1.Hyperlink=$4" "$1.HyperUrl=to-$1" "$1.TabStop=$5" >/dev/null || fail "form set $1"
}
place A 300 0 5 True
place Plain 900 0 0 True
place B 1500 2 5 True
place Off 2100 0 5 False
place C 2700 1 5 True

cat > "$WORK/opener" <<'SH'
#!/bin/sh
printf '%s\n' "$*" >> "$0.log"
SH
chmod +x "$WORK/opener"

VELLUMARK_OPENER=$WORK/opener "$VM" run "$FORM" --events > "$WORK/events" 2> "$WORK/stderr" &
APP_PID=$!
wait_for 100 has_window 'Keyboard test' || { cat "$WORK/stderr"; fail "no window"; }
WIN=$(window_of 'Keyboard test')
settle_window "$WIN"
# The pointer rests on the form, away from every label.
xdotool mousemove $((X + 350)) $((Y + 220)); sleep 0.3
xdotool windowfocus --sync "$WIN" 2>/dev/null; sleep 0.3
# The window's activation gave the first stop, A, the focus; each Tab moves on from there.

opened() { [ -f "$WORK/opener.log" ] && wc -l < "$WORK/opener.log" || echo 0; }
# activate KEY: presses the key, then Return, and waits for the opener to be called once more.
activate() {
  local before
  before=$(opened)
  xdotool key "$1" Return
  wait_for 50 test "$(opened)" -gt "$before" || fail "after $1 and Return the opener was not started"
}
activate Tab
activate Tab
activate Tab
activate Tab
activate shift+Tab
got=$(tr '\n' ' ' < "$WORK/opener.log")
case "$got" in
  "to-C to-B to-A to-C to-A ") ;;
  *) fail "the links opened in the order: $got" ;;
esac

clicks=$(grep -c '^[A-Z][a-z]* Click$' "$WORK/events")
[ "$clicks" = 5 ] || fail "$clicks Click events for 5 presses: $(cat "$WORK/events")"
grep -qE ' (MouseDown|MouseUp|MouseMove|MouseEnter|MouseExit)' "$WORK/events" && fail "the keyboard raised mouse events: $(cat "$WORK/events")"
grep -qE '^(Plain|Off) ' "$WORK/events" && fail "a label that takes no focus was reached: $(cat "$WORK/events")"

echo "live_keyboard: ok"
