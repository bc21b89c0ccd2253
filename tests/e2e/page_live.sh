#!/usr/bin/env bash
# The property dialog live under Xvfb with a real pointer and keyboard: a new caption typed, the
# dial turned by a click on a marker and a palette colour picked for ForeColor, then OK saves
# them; Cancel saves nothing; a file changed on disk meanwhile is not overwritten; Apply saves
# extender values that read back while the dialog stays open, and a failure after it says so.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
WORK=$(mktemp -d)
FORM=$WORK/page.vmf
TITLE='Title Properties'

"$VM" form new "$FORM" --caption "Page test" --size 400x200 >/dev/null || fail "form new"
"$VM" form add "$FORM" --name Title >/dev/null || fail "form add"
get() { QT_QPA_PLATFORM=offscreen "$VM" form get "$FORM" "Title.$1" 2>/dev/null; }

# Where the fields are in the dialog's client area (pixels), as the page lays them out.
TAB_FONT="117 31"
CAPTION_BOX="240 260"
DIAL_AREA="140x160+330+40"        # the LabelAngle frame: the dial's hub and markers
FORECOLOR_DROP="408 78"
PALETTE_TAB="288 99"
RED_CELL="290 163"                 # row 3, column 1 of the palette
OK_BUTTON="296 365"
CANCEL_BUTTON="382 365"
APPLY_BUTTON="468 365"
TAB_EXTENDER="232 31"
TAG_BOX="232 85"
LEFT_BOX="162 133"

click_at() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.4; }

open_page() {
  "$VM" page "$FORM" Title > "$WORK/stdout" 2> "$WORK/stderr" &
  APP_PID=$!
  wait_for 100 has_window "$TITLE" || { cat "$WORK/stderr"; fail "no dialog window"; }
  WIN=$(window_of "$TITLE")
  settle_window "$WIN"
}

# Waits for the program to end and sets RC to its exit status.
finish_page() {
  wait_for 100 sh -c "! kill -0 $APP_PID 2>/dev/null" || fail "the program did not end after the dialog closed"
  wait "$APP_PID"; RC=$?
  APP_PID=
}

# The centre of the pixels of one colour (rrggbb) in a rectangle of a screenshot, whose dx and
# dy from (cx, cy) pass a test of awk's; "x y" on the screen.
centre_of() {
  local shot=$1 colour=$2 area=$3 test=$4 cx=${5:-0} cy=${6:-0}
  local ox=${area#*+}; local oy=${ox#*+}; ox=${ox%%+*}
  convert "$shot" -crop "$area" +repage txt:- | grep -i "#$colour " |
    awk -F'[,:]' -v ox="$((X + ox))" -v oy="$((Y + oy))" -v cx="$cx" -v cy="$cy" \
      "{ x = \$1 + ox; y = \$2 + oy; dx = x - cx; dy = y - cy; if ($test) { sx += x; sy += y; n++ } }
       END { if (n) printf \"%d %d\\n\", sx / n + 0.5, sy / n + 0.5 }"
}

edit_everything() {
  click_at $CAPTION_BOX
  xdotool key ctrl+a; xdotool type --delay 20 'Hello page'; sleep 0.3

  shot "$WORK/general.png"
  local hub marker
  hub=$(centre_of "$WORK/general.png" ff0000 "$DIAL_AREA" 1)
  [ -n "$hub" ] || fail "no dial hub on the General tab"
  # The marker up and to the right of the hub at 300 degrees (0 to the right, 90 below).
  marker=$(centre_of "$WORK/general.png" ffff00 "$DIAL_AREA" "dx > 8 && dy < -25" $hub)
  [ -n "$marker" ] || fail "no dial marker at 300 degrees"
  xdotool mousemove $marker click 1; sleep 0.4

  click_at $TAB_FONT
  click_at $FORECOLOR_DROP
  click_at $PALETTE_TAB
  shot "$WORK/palette.png"
  PICKED=$(pixel "$WORK/palette.png" $((X + ${RED_CELL% *})) $((Y + ${RED_CELL#* })))
  [ "$PICKED" = ff0000 ] || fail "the palette cell is $PICKED, not red: the picker did not open on its palette"
  click_at $RED_CELL
}

# OK saves the caption, the marker's angle and the colour.
open_page
edit_everything
click_at $OK_BUTTON
finish_page
[ "$RC" = 0 ] || { cat "$WORK/stderr"; fail "OK ended with exit status $RC"; }
[ "$(get Caption)" = 'Hello page' ] || fail "Caption after OK: $(get Caption)"
[ "$(get LabelAngle)" = 300 ] || fail "LabelAngle after OK: $(get LabelAngle)"
# OLE colours are 0x00BBGGRR: pure red is 255.
[ "$(get ForeColor)" = 255 ] || fail "ForeColor after OK: $(get ForeColor)"

# Cancel leaves the file as it was, byte for byte.
"$VM" form set "$FORM" Title.Caption=Before Title.LabelAngle=0 Title.ForeColor=0 >/dev/null || fail "form set"
cp "$FORM" "$WORK/before.vmf"
open_page
edit_everything
click_at $CANCEL_BUTTON
finish_page
[ "$RC" = 0 ] || fail "Cancel ended with exit status $RC"
cmp -s "$FORM" "$WORK/before.vmf" || fail "Cancel changed the form file"

# A change made on disk while the dialog is open is not overwritten: OK says so and fails.
open_page
click_at $CAPTION_BOX
xdotool key ctrl+a; xdotool type --delay 20 'From the dialog'; sleep 0.3
QT_QPA_PLATFORM=offscreen "$VM" form set "$FORM" Title.Caption=Meanwhile >/dev/null || fail "form set meanwhile"
cp "$FORM" "$WORK/meanwhile.vmf"
click_at $OK_BUTTON
finish_page
[ "$RC" = 1 ] || fail "OK over a changed file ended with exit status $RC"
grep -q 'changed on disk' "$WORK/stderr" || fail "no word of the change on disk: $(cat "$WORK/stderr")"
cmp -s "$FORM" "$WORK/meanwhile.vmf" || fail "the dialog overwrote the change made on disk"

# Apply saves while the dialog stays open: the values read back from the file, which every
# command accepts; Cancel then keeps what Apply saved.
"$VM" form set "$FORM" Title.Caption=Before >/dev/null || fail "form set"
open_page
click_at $TAB_EXTENDER
click_at $TAG_BOX
xdotool key ctrl+a; xdotool type --delay 20 'Applied tag'; sleep 0.3
click_at $LEFT_BOX
xdotool key ctrl+a; xdotool type --delay 20 '1500'; sleep 0.3
click_at $APPLY_BUTTON
kill -0 "$APP_PID" 2>/dev/null || fail "Apply closed the dialog"
[ "$(get Tag)" = 'Applied tag' ] || fail "Tag after Apply: $(get Tag)"
[ "$(get Left)" = 1500 ] || fail "Left after Apply: $(get Left)"
[ "$(get Caption)" = Before ] || fail "Apply changed the caption: $(get Caption)"
QT_QPA_PLATFORM=offscreen "$VM" form list "$FORM" >/dev/null 2>&1 || fail "form list refuses the file Apply saved"
cp "$FORM" "$WORK/applied.vmf"
click_at $CANCEL_BUTTON
finish_page
[ "$RC" = 0 ] || fail "Cancel after Apply ended with exit status $RC"
cmp -s "$FORM" "$WORK/applied.vmf" || fail "Cancel after Apply changed the form file"

# A failure after Apply saved says that the save happened and stays.
open_page
click_at $TAB_EXTENDER
click_at $TAG_BOX
xdotool key ctrl+a; xdotool type --delay 20 'First'; sleep 0.3
click_at $APPLY_BUTTON
[ "$(get Tag)" = First ] || fail "Tag after the first Apply: $(get Tag)"
QT_QPA_PLATFORM=offscreen "$VM" form set "$FORM" Title.Caption=Meanwhile >/dev/null || fail "form set meanwhile"
cp "$FORM" "$WORK/meanwhile.vmf"
click_at $TAG_BOX
xdotool key ctrl+a; xdotool type --delay 20 'Second'; sleep 0.3
click_at $OK_BUTTON
finish_page
[ "$RC" = 1 ] || fail "OK over a changed file after an Apply ended with exit status $RC"
grep -q 'changed on disk' "$WORK/stderr" || fail "no word of the change on disk: $(cat "$WORK/stderr")"
grep -q 'saved .* before this failure, and that save stays' "$WORK/stderr" ||
  fail "the message does not say that Apply saved: $(cat "$WORK/stderr")"
cmp -s "$FORM" "$WORK/meanwhile.vmf" || fail "the dialog overwrote the change made on disk"

echo "page_live: ok"
