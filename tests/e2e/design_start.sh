#!/usr/bin/env bash
# Starting the designer, live under Xvfb. An untitled form's work after its designer was killed:
# a label placed with the Label tool, the recovery write in the user's data folder, SIGKILL, and
# the next designer started without a form offering the work back; Alt+R restores it, and the old
# file goes. A form that is not a form file: the designer says why, asks, and Return starts a new
# form instead of ending. A second designer on a form warns, and Return leaves the form to the
# first.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
WORK=$(mktemp -d)
export XDG_DATA_HOME=$WORK/data
FOLDER=$XDG_DATA_HOME/vellumark/recovery
TITLE='Untitled - Vellumark Designer'
# The Label button, first on the tool bar, and a point well inside the form: from the window's
# top left corner.
LABEL_TOOL="15 40"
ON_FORM="200 200"

recovery_files() { ls "$FOLDER" 2>/dev/null | grep '^untitled\..*\.recovery$'; }
one_file() { [ "$(recovery_files | wc -l)" = 1 ] && [ -s "$FOLDER/$(recovery_files)" ]; }

"$VM" design > "$WORK/stdout" 2> "$WORK/stderr" &
APP_PID=$!
wait_for 100 has_window "$TITLE" || { cat "$WORK/stderr"; fail "no untitled designer window"; }
WIN=$(window_of "$TITLE")
settle_window "$WIN"
xdotool windowfocus --sync "$WIN" 2>/dev/null; sleep 0.2
xdotool mousemove $((X + ${LABEL_TOOL% *})) $((Y + ${LABEL_TOOL#* })) click 1; sleep 0.2
xdotool mousemove $((X + ${ON_FORM% *})) $((Y + ${ON_FORM#* })) click 1; sleep 0.2
wait_for 50 has_window "Untitled\\* - Vellumark Designer" || fail "the label was not placed ($(xdotool getwindowname "$WIN"))"
wait_for 100 one_file || fail "no recovery file in $FOLDER after the edit"
LEFT=$FOLDER/$(recovery_files)
[ "$(stat -c %a "$LEFT")" = 600 ] || fail "the recovery file is $(stat -c %a "$LEFT"), not 600"
grep -q '"Vellumark1"' "$LEFT" || fail "the recovery file does not hold the label: $(cat "$LEFT")"
cp "$LEFT" "$WORK/unsaved"
kill -9 "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=

# The question comes before the designer's window, in a box of the program's name.
prompt() { xdotool search --onlyvisible --name '^vellumark$' 2>/dev/null | head -n 1; }
has_prompt() { [ -n "$(prompt)" ]; }
"$VM" design > "$WORK/stdout" 2> "$WORK/stderr" &
APP_PID=$!
wait_for 100 has_prompt || fail "the restarted designer asked nothing"
PROMPT=$(prompt)
settle_window "$PROMPT"
xdotool windowfocus --sync "$PROMPT" 2>/dev/null; sleep 0.2
xdotool key alt+r
wait_for 100 has_window "Untitled\\* - Vellumark Designer" || fail "Alt+R did not restore the untitled work"
[ ! -e "$LEFT" ] || fail "the killed designer's file stayed after the restore"
# The restored work is kept again, in the new designer's own file, as it was.
wait_for 100 one_file || fail "the restored work got no recovery file of its own"
cmp -s "$FOLDER/$(recovery_files)" "$WORK/unsaved" || fail "the restored work is not what the killed designer kept"
kill -9 "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=

# --- a form that is not a form file ---
printf '{ not a form' > "$WORK/corrupt.vmf"
"$VM" design "$WORK/corrupt.vmf" > "$WORK/stdout" 2> "$WORK/stderr" &
APP_PID=$!
for step in "the reason" "the question"; do
  wait_for 100 has_prompt || fail "the designer showed no $step for the corrupt form"
  PROMPT=$(prompt)
  settle_window "$PROMPT"
  xdotool windowfocus --sync "$PROMPT" 2>/dev/null; sleep 0.2
  xdotool key Return
  wait_for 50 sh -c "[ \"\$(xdotool search --onlyvisible --name '^vellumark\$' 2>/dev/null | head -n 1)\" != $PROMPT ]" ||
    fail "$step stayed after Return"
done
wait_for 100 has_window "$TITLE" || fail "Return did not start a new form (the designer ended: $(kill -0 "$APP_PID" 2>&1))"
kill -0 "$APP_PID" 2>/dev/null || fail "the designer ended on the corrupt form"
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=

# --- two designers on one form ---
QT_QPA_PLATFORM=offscreen "$VM" form new "$WORK/shared.vmf" >/dev/null 2>&1 || fail "form new shared"
"$VM" design "$WORK/shared.vmf" > "$WORK/stdout" 2> "$WORK/stderr" &
FIRST=$!
wait_for 100 has_window 'shared\.vmf - Vellumark Designer' || { kill "$FIRST"; fail "no first designer on shared.vmf"; }
[ -f "$WORK/.shared.vmf.open" ] || { kill "$FIRST"; fail "the first designer did not mark the form open"; }
"$VM" design "$WORK/shared.vmf" > "$WORK/stdout2" 2> "$WORK/stderr2" &
APP_PID=$!
wait_for 100 has_prompt || { kill "$FIRST"; fail "the second designer did not warn"; }
PROMPT=$(prompt)
settle_window "$PROMPT"
xdotool windowfocus --sync "$PROMPT" 2>/dev/null; sleep 0.2
xdotool key Return
wait_for 100 has_window "$TITLE" || { kill "$FIRST"; fail "Return did not leave the form to the first designer"; }
kill "$APP_PID"; wait "$APP_PID" 2>/dev/null; APP_PID=
kill "$FIRST"; wait "$FIRST" 2>/dev/null
echo "PASS"
