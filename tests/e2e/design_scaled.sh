#!/usr/bin/env bash
# The form designer on a screen scaled with QT_SCALE_FACTOR=2 under Xvfb (1280 x 1024 device
# pixels, 640 x 512 for the program): its first window fits the screen, and the angle dial of the
# property dialog is drawn at the screen's resolution, not enlarged from its own pixels.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
SCREEN_WIDTH=1280
SCREEN_HEIGHT=1024
start_x "${SCREEN_WIDTH}x${SCREEN_HEIGHT}x24"
WORK=$(mktemp -d)
SCALE=2
MARKER=ffff00                     # the dial's markers; nothing else on the page is this yellow

vm() { QT_QPA_PLATFORM=offscreen "$VM" "$@" 2>/dev/null; }
FORM=$WORK/scaled.vmf
vm form new "$FORM" --caption scaled >/dev/null || fail "form new"
vm form add "$FORM" --name Dialed >/dev/null || fail "form add"
vm form set "$FORM" Dialed.Left=600 Dialed.Top=600 Dialed.Caption=Dialed >/dev/null || fail "form set"

QT_SCALE_FACTOR=$SCALE "$VM" design "$FORM" > "$WORK/stdout" 2> "$WORK/stderr" &
APP_PID=$!
TITLE='scaled\.vmf - Vellumark Designer'
wait_for 100 has_window "$TITLE" || { cat "$WORK/stderr"; fail "no designer window"; }
WIN=$(window_of "$TITLE")
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
wait_for 100 mapped "$WIN" || fail "the designer window was not shown"
settle_window "$WIN"
[ $((X + WIDTH)) -le $SCREEN_WIDTH ] && [ $((Y + HEIGHT)) -le $SCREEN_HEIGHT ] ||
  fail "the first window is ${WIDTH}x${HEIGHT} at $X,$Y: past the ${SCREEN_WIDTH}x${SCREEN_HEIGHT} screen"

# Tab selects the first label, Shift+F4 opens its property dialog.
xdotool windowfocus --sync "$WIN" 2>/dev/null; sleep 0.2
xdotool key Tab; sleep 0.2; xdotool key shift+F4
wait_for 100 has_window 'Dialed Properties' || fail "Shift+F4 opened no property dialog"
DIALOG=$(window_of 'Dialed Properties')
settle_window "$DIALOG"
# The markers' box, once it is painted and stays the same.
box=
dial_painted() {
  shot "$WORK/dialog.png"
  local now
  now=$(convert "$WORK/dialog.png" -fill black +opaque "#$MARKER" -format '%@' info: 2>/dev/null)
  [ -n "$now" ] && [ "${now%%x*}" -gt 0 ] && [ "$now" = "$box" ]
  local settled=$?
  box=$now
  return $settled
}
wait_for 50 dial_painted || fail "no dial on the screen (markers found: '$box')"
w=${box%%x*}; h=${box#*x}; h=${h%%+*}; x=${box#*+}; y=${x#*+}; x=${x%%+*}
w=$((w - w % SCALE)); h=$((h - h % SCALE))
# From a marker's corner every block of SCALE x SCALE device pixels is one logical pixel: a
# face enlarged from its own pixels has no block of two colours there.
convert "$WORK/dialog.png" -crop "${w}x${h}+${x}+${y}" +repage "$WORK/dial.png"
convert "$WORK/dial.png" -sample $((100 / SCALE))% -sample $((100 * SCALE))% "$WORK/doubled.png"
finer=$(compare -metric AE "$WORK/dial.png" "$WORK/doubled.png" null: 2>&1 | cut -d' ' -f1)
[ "${finer:-0}" != 0 ] || fail "the dial is drawn in blocks of ${SCALE}x${SCALE} pixels: enlarged, not drawn at the screen's resolution"
echo "design_scaled: ok (window ${WIDTH}x${HEIGHT}, dial ${w}x${h} with $finer pixels finer than a block)"
