#!/usr/bin/env bash
# The form designer live under Xvfb with a real pointer and keyboard, in short scenarios that each
# open a form of their own and end with Ctrl+S and a look at the saved file: a label placed by
# dragging a rectangle, a label dragged and sized by a handle, a caption typed in the property
# dialog, LabelAngle changed in the properties window and taken back with Ctrl+Z, a transparent
# label picked by its see-through part, unsaved work brought back after the designer was killed,
# a copy pasted a grid step off and one at the pointer, the property dialog of two labels, the
# grid under an opaque label with Format > Align > Centres, a text row edited after one click, the
# Label tool armed again after Escape, a handle dragged past the opposite edge, and the form sized
# by its corner.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
WORK=$(mktemp -d)

TWIPS_PER_PIXEL=15
FORM_SIZE=400x240
WINDOW_SIZE="800 580"             # the whole form and the properties window on the 800 x 600 screen
# The Label button, first on the tool bar, from the form's top left corner.
LABEL_TOOL="35 -15"
# A row of the properties window's name column: from the window's right edge and the form's top.
PROPERTY_ROW="280 102"
VALUE_FROM_NAME=130               # from the name column to the value column's editor
# The caption box and OK of the property dialog, as the page lays them out (dialog coordinates).
CAPTION_BOX="240 260"
OK_BUTTON="296 365"
# A marker label of a colour nothing else on the screen has shows where the form is.
MARK_COLOUR=00ff00
MARK_OLE=65280                    # 0x00BBGGRR
MARK_LEFT=5400
MARK_TOP=2880
MARK_SIDE=480

vm() { QT_QPA_PLATFORM=offscreen "$VM" "$@" 2>/dev/null; }
# The saved row of `form list` for one label: "left top width height".
place_of() { vm form list "$FORM" | awk -v n="$1" '$2 == n { print $3, $4, $5, $6 }'; }
saved_is() { [ "$(vm form get "$FORM" "$1")" = "$2" ]; }
place_is() { [ "$(place_of "$1")" = "$2" ]; }

# new_form NAME: $FORM, a form with the marker only.
new_form() {
  FORM=$WORK/$1.vmf
  NAME=$1
  vm form new "$FORM" --caption "$1" --size "$FORM_SIZE" >/dev/null || fail "form new $1"
  vm form add "$FORM" --name Mark >/dev/null || fail "form add Mark"
  vm form set "$FORM" Mark.Left=$MARK_LEFT Mark.Top=$MARK_TOP Mark.Width=$MARK_SIDE Mark.Height=$MARK_SIDE \
    Mark.Caption= Mark.BackColor=$MARK_OLE >/dev/null || fail "form set Mark"
}

# add_label NAME PROP=VALUE...: one more label on $FORM.
add_label() {
  local name=$1; shift
  vm form add "$FORM" --name "$name" >/dev/null || fail "form add $name"
  local sets=()
  for p in "$@"; do sets+=("$name.$p"); done
  vm form set "$FORM" "${sets[@]}" >/dev/null || fail "form set $name"
}

# The designer's title as a pattern of xdotool's: $1 is '*' while there are unsaved changes.
title() { echo "$NAME\\.vmf${1:+\\$1} - Vellumark Designer"; }

# Whether a fresh screenshot shows the marker whole; if so, sets FX and FY to the screen
# position of the form's top left corner. MARK_BOX is what was found.
marker_found() {
  shot "$WORK/form.png"
  local w h x y
  MARK_BOX=$(convert "$WORK/form.png" -fill black +opaque "#$MARK_COLOUR" -format '%@' info:)
  w=${MARK_BOX%%x*}; h=${MARK_BOX#*x}; h=${h%%+*}; x=${MARK_BOX#*+}; y=${x#*+}; x=${x%%+*}
  [ "$w" = $((MARK_SIDE / TWIPS_PER_PIXEL)) ] && [ "$h" = $((MARK_SIDE / TWIPS_PER_PIXEL)) ] || return 1
  FX=$((x - MARK_LEFT / TWIPS_PER_PIXEL))
  FY=$((y - MARK_TOP / TWIPS_PER_PIXEL))
}

# Sets FX and FY once the form has been painted at its new size (a screenshot taken before
# that repaint may show part of the marker, or none).
find_form() {
  wait_for 50 marker_found || fail "the marker label is not on the screen whole (found $MARK_BOX)"
}

# Screen coordinates "x y" of a point of the form given in twips.
at() { echo "$((FX + $1 / TWIPS_PER_PIXEL)) $((FY + $2 / TWIPS_PER_PIXEL))"; }

focus() { xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.2; }

# Whether the window is mapped, and whether it has been given the size "W H".
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
size_is() {
  [ "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=' | tr '\n' ' ')" = "WIDTH=$2 HEIGHT=$3 " ]
}

open_designer() {
  "$VM" design "$FORM" > "$WORK/stdout" 2> "$WORK/stderr" &
  APP_PID=$!
  wait_for 100 has_window "$(title)" || { cat "$WORK/stderr"; fail "no designer window for $NAME"; }
  WIN=$(window_of "$(title)")
  # The title is set before the window is shown: sized, focused or measured before it is
  # mapped, it would not keep what it was told.
  wait_for 100 mapped "$WIN" || fail "the designer window for $NAME was not shown"
  xdotool windowsize "$WIN" $WINDOW_SIZE
  wait_for 50 size_is "$WIN" $WINDOW_SIZE || fail "the designer window for $NAME did not take the size $WINDOW_SIZE"
  settle_window "$WIN"
  focus "$WIN"
  find_form
}

# Ctrl+S, then the saved title: the file is written. Every save follows an edit, and the title
# is the saved one also before the edit has been taken: first the edit must show in the title.
save() {
  wait_for 50 has_window "$(title '*')" || fail "$NAME: the edit did not take ($(xdotool getwindowname "$WIN"))"
  focus "$WIN"
  xdotool key ctrl+s
  wait_for 50 has_window "$(title)" || fail "$NAME: Ctrl+S did not save ($(xdotool getwindowname "$WIN"))"
}

# Ctrl+Q on a saved form ends the designer without a question.
quit_designer() {
  focus "$WIN"
  xdotool key ctrl+q
  wait_for 50 sh -c "! kill -0 $APP_PID 2>/dev/null" || fail "$NAME: the designer did not end on Ctrl+Q"
  wait "$APP_PID" 2>/dev/null
  APP_PID=
}

# drag X1 Y1 X2 Y2: press, move on the way and release, as a hand drags.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1; sleep 0.1
  xdotool mousemove $((($1 + $3) / 2)) $((($2 + $4) / 2)); sleep 0.1
  xdotool mousemove "$3" "$4"; sleep 0.1
  xdotool mouseup 1; sleep 0.2
}

click() { xdotool mousemove "$1" "$2" click 1; sleep 0.2; }

# --- a: the Label tool and a rectangle dragged on the form -----------------------------------

new_form place
open_designer
click $((FX + ${LABEL_TOOL% *})) $((FY + ${LABEL_TOOL#* }))
# 17, 9 px = 255, 135 twips onto the grid at 240, 120; 130, 50 px = 1950, 750 twips onto 1920, 720.
drag $(at 255 135) $(at 1950 750)
wait_for 50 has_window "$(title '*')" || fail "a: no label was placed (did the Label tool take the click?)"
save
quit_designer
place_is Vellumark1 "240 120 1680 600" || fail "a: the new label is at $(vm form list "$FORM")"

# --- b: a label dragged by 100 pixels, then sized by its bottom right handle ------------------

new_form move
add_label Box Left=1230 Top=990 Width=1440 Height=480 Caption=Box BackColor=16777215
open_designer
# 100 px = 1500 twips: 1230 + 1500 = 2730 onto 2760, 990 + 1500 = 2490 onto 2520.
from=$(at $((1230 + 720)) $((990 + 240)))
drag $from $((${from% *} + 100)) $((${from#* } + 100))
save
place_is Box "2760 2520 1440 480" || fail "b: after the drag Box is at $(place_of Box)"
# The handle sits on the last pixel of the label; 30, 10 px on, the corner lands on 4680, 3120.
corner=$(at $((2760 + 1440 - TWIPS_PER_PIXEL)) $((2520 + 480 - TWIPS_PER_PIXEL)))
drag $corner $((${corner% *} + 30)) $((${corner#* } + 10))
save
quit_designer
place_is Box "2760 2520 1920 600" || fail "b: after sizing Box is at $(place_of Box)"

# --- c: a double click opens the property dialog; a caption typed there, OK -------------------

new_form dialog
add_label Title Left=600 Top=600 Width=2400 Height=600 Caption=Before
open_designer
xdotool mousemove $(at 1800 900) click --repeat 2 --delay 80 1
wait_for 100 has_window 'Title Properties' || fail "c: the double click opened no property dialog"
DIALOG=$(window_of 'Title Properties')
settle_window "$DIALOG"
focus "$DIALOG"
click $((X + ${CAPTION_BOX% *})) $((Y + ${CAPTION_BOX#* }))
xdotool key ctrl+a; xdotool type --delay 20 'Typed in the dialog'; sleep 0.2
click $((X + ${OK_BUTTON% *})) $((Y + ${OK_BUTTON#* }))
wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Title Properties\$' >/dev/null" || fail "c: OK did not close the dialog"
save
quit_designer
saved_is Title.Caption 'Typed in the dialog' || fail "c: the caption saved is $(vm form get "$FORM" Title.Caption)"

# --- d: LabelAngle in the properties window, then Ctrl+Z ------------------------------------

# click_row: clicks the row at PROPERTY_ROW and waits until it shows as the current one; sets
# ROWX, ROWY and CURRENT (its colour). Each screenshot waits for the repaint it looks for, and
# for the next one to show the same.
click_row() {
  ROWX=$((X + WIDTH - ${PROPERTY_ROW% *})); ROWY=$((FY + ${PROPERTY_ROW#* }))
  shot "$WORK/row.png"
  local idle
  idle=$(pixel "$WORK/row.png" "$ROWX" "$ROWY")
  click $ROWX $ROWY
  CURRENT=
  row_is_current() {
    shot "$WORK/row.png"
    local now
    now=$(pixel "$WORK/row.png" "$ROWX" "$ROWY")
    [ "$now" != "$idle" ] && [ "$now" = "$CURRENT" ]
    local settled=$?
    CURRENT=$now
    return $settled
  }
  wait_for 50 row_is_current || fail "$NAME: the clicked row was not made current (its colour stayed $idle)"
}

# goto_letter KEY: Ctrl+Shift+KEY after click_row, for a property shown below the clicked row
# without scrolling; sets FOUNDY to the middle of the row made current: what changed in the
# name column between a row below the clicked one and the help text. (The current row's colour
# is a gradient with the name drawn over it.)
ROW_CLEAR=30                      # past the clicked row, from ROWY
LIST_BAND=300                     # how far down the list is looked at
goto_letter() {
  cp "$WORK/row.png" "$WORK/clicked.png"
  xdotool key "ctrl+shift+$1"
  FOUNDY=
  local band=$((ROWY + ROW_CLEAR)) found
  searched_row_painted() {
    shot "$WORK/found.png"
    found=$(convert "$WORK/clicked.png" "$WORK/found.png" -compose difference -composite \
      -crop "40x$LIST_BAND+$((ROWX - 15))+$band" +repage -threshold 0 -format '%@' info:)
    case $found in 0x0*|'') return 1 ;; esac
    [ "$found" = "$FOUNDY" ]
    local settled=$?
    FOUNDY=$found
    return $settled
  }
  wait_for 50 searched_row_painted || fail "$NAME: Ctrl+Shift+$1 made no row below the clicked one current (found '$FOUNDY')"
  local h=${FOUNDY#*x}; h=${h%%+*}
  local top=${FOUNDY##*+}
  [ "$h" -lt "$ROW_CLEAR" ] || fail "$NAME: after Ctrl+Shift+$1 more than one row changed ($FOUNDY)"
  FOUNDY=$((band + top + h / 2))
}

new_form angle
add_label Turned Left=600 Top=600 Width=2400 Height=600 Caption=Turned LabelAngle=20
open_designer
click $(at 1800 900)
click_row
# LabelAngle is the first property of its letter; typing on the list edits it.
xdotool key ctrl+shift+l
xdotool type --delay 20 45; xdotool key Return
wait_for 50 has_window "$(title '*')" || fail "d: Return did not apply the angle"
# Saved once to show the change took; Ctrl+Z is pressed where the hand is, in the value's box.
xdotool key ctrl+s
wait_for 50 has_window "$(title)" || fail "d: Ctrl+S in the properties window did not save"
saved_is Turned.LabelAngle 45 || fail "d: LabelAngle saved as $(vm form get "$FORM" Turned.LabelAngle), not 45"
xdotool key ctrl+z
wait_for 50 has_window "$(title '*')" || fail "d: Ctrl+Z in the properties window undid nothing"
save
quit_designer
saved_is Turned.LabelAngle 20 || fail "d: after Ctrl+Z LabelAngle is $(vm form get "$FORM" Turned.LabelAngle), not 20"

# --- d2: one click on a text row, and the typing replaces its value ------------------------

new_form oneclick
add_label Said Left=600 Top=600 Width=2400 Height=600 Caption=Before
open_designer
click $(at 1800 900)
click_row
goto_letter c
caption_y=$FOUNDY
# Another row, then Caption's name once: the keyboard is in Caption's box, its value selected.
click_row
click $ROWX $caption_y
xdotool type --delay 20 'One click'; xdotool key Return
save
quit_designer
saved_is Said.Caption 'One click' || fail "d2: after one click and typing the caption is $(vm form get "$FORM" Said.Caption)"

# --- e: a transparent label picked by its see-through part, then moved by the arrow keys -------

new_form glass
add_label Glass Left=1200 Top=1200 Width=2400 Height=1200 Caption=i Alignment=0 BackStyle=0
open_designer
# A corner far from the one letter, not on a grid point: the form shows through it.
spot=$(at $((1200 + 2400 - 5 * TWIPS_PER_PIXEL)) $((1200 + 1200 - 5 * TWIPS_PER_PIXEL)))
beside=$(at $((1200 + 2400 + 5 * TWIPS_PER_PIXEL)) $((1200 + 1200 - 5 * TWIPS_PER_PIXEL)))
[ "$(pixel "$WORK/form.png" $spot)" = "$(pixel "$WORK/form.png" $beside)" ] ||
  fail "e: the corner of Glass is not see-through"
click $spot
xdotool key Right Right Down
save
quit_designer
place_is Glass "1440 1320 2400 1200" || fail "e: the arrow keys left Glass at $(place_of Glass): it was not selected"

# --- f: killed after an unsaved edit, restored from the recovery file -------------------------

new_form crash
add_label Lost Left=600 Top=600 Width=2400 Height=600 Caption=Lost
open_designer
click $(at 1800 900)
xdotool key Down; sleep 0.2
RECOVERY=$WORK/.crash.vmf.recovery
wait_for 100 test -s "$RECOVERY" || fail "f: no recovery file after the edit"
kill -9 "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=
place_is Lost "600 600 2400 600" || fail "f: the killed designer changed the file"
# The question comes before the designer's window, in a box of the program's name.
prompt() { xdotool search --onlyvisible --name '^vellumark$' 2>/dev/null | head -n 1; }
has_prompt() { [ -n "$(prompt)" ]; }
# answer_prompt STEP KEYS...: waits for the box and presses the keys in it.
answer_prompt() {
  local step=$1; shift
  wait_for 100 has_prompt || fail "$step: the designer asked nothing"
  PROMPT=$(prompt)
  settle_window "$PROMPT"
  focus "$PROMPT"
  xdotool key "$@"
}
# Return opens the form as it was saved: restoring, then saving out of habit, would replace it.
"$VM" design "$FORM" > "$WORK/stdout" 2> "$WORK/stderr" &
APP_PID=$!
answer_prompt f Return
wait_for 100 has_window "$(title)" || fail "f: Return did not open the saved form"
WIN=$(window_of "$(title)")
[ -s "$RECOVERY" ] || fail "f: the recovery file went when the saved form was opened"
quit_designer
# Restore is a choice of its own.
"$VM" design "$FORM" > "$WORK/stdout" 2> "$WORK/stderr" &
APP_PID=$!
answer_prompt f alt+r
wait_for 100 has_window "$(title '*')" || fail "f: Alt+R did not restore the unsaved work"
WIN=$(window_of "$(title '*')")
settle_window "$WIN"
save
quit_designer
place_is Lost "600 720 2400 600" || fail "f: after the restore Lost is at $(place_of Lost)"
[ ! -e "$RECOVERY" ] || fail "f: the recovery file stayed after the save"

# --- g: Ctrl+C, Ctrl+V lands a grid step off; Paste in the context menu lands at the pointer ---

new_form paste
add_label Orig Left=600 Top=600 Width=1200 Height=480 Caption=Orig BackColor=16777215
open_designer
click $(at 1200 840)
xdotool key ctrl+c; sleep 0.1; xdotool key ctrl+v; sleep 0.2
save
# 3045, 1515 twips (203, 101 px) is bare form; its nearest grid point is 3000, 1560.
xdotool mousemove $(at 3045 1515) click 3; sleep 0.4
xdotool key p; sleep 0.2
save
quit_designer
place_is Vellumark1 "720 720 1200 480" || fail "g: Ctrl+V put the copy at $(place_of Vellumark1), not a grid step off"
place_is Vellumark2 "3000 1560 1200 480" || fail "g: the context menu's Paste put the copy at $(place_of Vellumark2)"

# --- h: the property dialog of two labels: a caption typed there goes to both -----------------

new_form many
add_label One Left=600 Top=600 Width=2400 Height=600 Caption=One
add_label Two Left=600 Top=1800 Width=1200 Height=900 Caption=Two
open_designer
click $(at 1800 900)
xdotool mousemove $(at 1200 2250) keydown ctrl click 1 keyup ctrl; sleep 0.2
xdotool key shift+F4
wait_for 100 has_window 'One Properties' || fail "h: Shift+F4 opened no property dialog for One"
DIALOG=$(window_of 'One Properties')
settle_window "$DIALOG"
focus "$DIALOG"
click $((X + ${CAPTION_BOX% *})) $((Y + ${CAPTION_BOX#* }))
xdotool key ctrl+a; xdotool type --delay 20 'Typed for both'; sleep 0.2
click $((X + ${OK_BUTTON% *})) $((Y + ${OK_BUTTON#* }))
wait_for 50 sh -c "! xdotool search --onlyvisible --name '^One Properties\$' >/dev/null" || fail "h: OK did not close the dialog"
save
quit_designer
saved_is One.Caption 'Typed for both' || fail "h: One's caption is $(vm form get "$FORM" One.Caption)"
saved_is Two.Caption 'Typed for both' || fail "h: Two's caption is $(vm form get "$FORM" Two.Caption): the dialog edited One alone"
place_is Two "600 1800 1200 900" || fail "h: the dialog moved or sized Two to $(place_of Two)"

# --- i: the grid lies under an opaque label; Format > Align > Centres ---------------------------

new_form align
add_label Wide Left=600 Top=600 Width=2400 Height=600 Caption=Wide
add_label Narrow Left=3000 Top=1800 Width=1200 Height=600 Caption=Narrow
open_designer
# 5640, 3120 twips (376, 208 px) is a grid point inside the opaque marker.
[ "$(pixel "$WORK/form.png" $(at 5640 3120))" = "$MARK_COLOUR" ] ||
  fail "i: a grid dot shows over the opaque marker ($(pixel "$WORK/form.png" $(at 5640 3120)))"
click $(at 1800 900)
xdotool mousemove $(at 3600 2100) keydown ctrl click 1 keyup ctrl; sleep 0.2
xdotool key alt+o; sleep 0.3; xdotool key a; sleep 0.3; xdotool key c; sleep 0.2
save
quit_designer
# Wide's middle across is at 1800: Narrow, 1200 wide, starts at 1200.
place_is Narrow "1200 1800 1200 600" || fail "i: Align > Centres left Narrow at $(place_of Narrow)"
place_is Wide "600 600 2400 600" || fail "i: Align > Centres moved the first label to $(place_of Wide)"

# --- j: a form in a folder another user shares (root only: "another user" is nobody) ----------

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1; then
  SHARED=$(mktemp -d /tmp/vm-design-shared-XXXXXX)
  chmod 1777 "$SHARED"
  trap 'rm -rf "$SHARED"; cleanup' EXIT
  other() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
  KEEP=$WORK
  WORK=$SHARED
  new_form shared
  WORK=$KEEP
  add_label Keep1 Left=600 Top=600 Width=1200 Height=480
  add_label Keep2 Left=600 Top=1200 Width=1200 Height=480
  chmod 600 "$FORM"
  RECOVERY=$SHARED/.shared.vmf.recovery
  VICTIM=$WORK/victim
  echo "the victim's own contents" > "$VICTIM"
  # A link at the recovery file's name, older than the form: no question, and the designer's
  # first recovery write would go through it.
  other ln -s "$VICTIM" "$RECOVERY"
  touch -h -d '2000-01-01' "$RECOVERY"
  open_designer
  click $(at 900 840)
  xdotool key Down; sleep 0.2
  wait_for 100 sh -c "[ -f '$RECOVERY' ] && [ ! -L '$RECOVERY' ]" || fail "j: the recovery file did not replace the planted link"
  [ "$(cat "$VICTIM")" = "the victim's own contents" ] || fail "j: the recovery was written through another user's link"
  [ "$(stat -c %a "$RECOVERY")" = 600 ] || fail "j: the recovery file is $(stat -c %a "$RECOVERY"), not 600"
  save
  quit_designer
  [ "$(cat "$VICTIM")" = "the victim's own contents" ] || fail "j: the save changed the victim"

  # A recovery file another user wrote, newer than the form, with a form of no labels: it is
  # not offered; the designer says so and opens the form as it was saved.
  other sh -c "umask 077; printf '%s' '{\"format\": \"vellumark-form\", \"version\": 1, \"form\": {}, \"controls\": []}' > '$RECOVERY'"
  touch -d '+1 minute' "$RECOVERY"
  BEFORE=$(vm form list "$FORM" | wc -l)
  "$VM" design "$FORM" > "$WORK/stdout" 2> "$WORK/stderr" &
  APP_PID=$!
  answer_prompt j Return
  wait_for 100 has_window "$(title)" || fail "j: the designer did not open the saved form"
  WIN=$(window_of "$(title)")
  settle_window "$WIN"
  focus "$WIN"
  find_form
  click $(at 900 840)
  xdotool key Down; sleep 0.2
  save
  quit_designer
  [ "$(vm form list "$FORM" | wc -l)" = "$BEFORE" ] || fail "j: another user's recovery file replaced the form"
  rm -rf "$SHARED"
fi

# --- k: Escape puts the Label tool down, and one click arms it again -------------------------

new_form tool
open_designer
click $((FX + ${LABEL_TOOL% *})) $((FY + ${LABEL_TOOL#* }))
xdotool key Escape; sleep 0.2
click $((FX + ${LABEL_TOOL% *})) $((FY + ${LABEL_TOOL#* }))
drag $(at 600 600) $(at 1800 1200)
wait_for 50 has_window "$(title '*')" || fail "k: after Escape one click on the Label tool did not arm it"
save
quit_designer
place_is Vellumark1 "600 600 1200 600" || fail "k: the new label is at $(vm form list "$FORM")"

# --- l: a handle dragged past the opposite edge, the status bar following the drag -----------

new_form flip
add_label Box Left=1200 Top=1200 Width=1800 Height=600 Caption=Box BackColor=16777215
open_designer
click $(at 2100 1500)
# The right edge's handle, on the label's last pixel, 160 px to the left: from 3000 to 600
# twips, past the left edge at 1200, which becomes the right one.
handle=$(at $((3000 - TWIPS_PER_PIXEL)) 1500)
STATUS="$((X + WIDTH - 300)) $((Y + HEIGHT - 22)) 300 22"
shot "$WORK/before.png"
xdotool mousemove $handle mousedown 1; sleep 0.1
xdotool mousemove $((${handle% *} - 80)) ${handle#* }; sleep 0.1
xdotool mousemove $((${handle% *} - 160)) ${handle#* }; sleep 0.3
shot "$WORK/dragging.png"
xdotool mouseup 1; sleep 0.2
region_differs "$WORK/before.png" "$WORK/dragging.png" $STATUS || fail "l: the status bar did not follow the drag"
save
quit_designer
place_is Box "600 1200 600 600" || fail "l: after the handle went past the left edge Box is at $(place_of Box)"

# --- m: the form sized by its bottom right handle; the file keeps pixels ----------------------

new_form sides
open_designer
# The form's corner handle lies just beyond its bottom right corner, 400 x 240 px.
corner="$((FX + 400 + 2)) $((FY + 240 + 2))"
drag $corner $((${corner% *} + 30)) $((${corner#* } + 20))
save
quit_designer
saved_is Form.Width 430 || fail "m: the form's Width is $(vm form get "$FORM" Form.Width), not 430 px"
saved_is Form.Height 260 || fail "m: the form's Height is $(vm form get "$FORM" Form.Height), not 260 px"

echo "design_live: ok"
