#!/usr/bin/env bash
# The designer's Save beside a script that runs `form set` in a loop on the same form, live under
# Xvfb: the user moves a label and presses Ctrl+S again and again, answering Reload whenever the
# designer finds the file changed and saving again at once; the script sets 160 properties, each
# once. Every update the
# script saw succeed must be in the file at the end. Prints the figures.
#   design_race.sh VELLUMARK      (VM_RACE_PAUSE: the script's pause between commands, in seconds)
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
WORK=$(mktemp -d)

UPDATES=160
LABELS=54                        # three properties each: 162 places, 160 of them set
PROPERTIES=(Tag ToolTipText Caption)
SCRIPT_PAUSE=${VM_RACE_PAUSE:-0.03}               # between two commands of the script, as a script does other work
TWIPS_PER_PIXEL=15
MARK_COLOUR=00ff00
MARK_OLE=65280
MARK_LEFT=5400
MARK_TOP=2880
MARK_SIDE=480

vm() { QT_QPA_PLATFORM=offscreen "$VM" "$@" 2>/dev/null; }
FORM=$WORK/race.vmf
NAME=race
title() { echo "$NAME\\.vmf${1:+\\$1} - Vellumark Designer"; }
prompt() { xdotool search --onlyvisible --name '^vellumark$' 2>/dev/null | head -n 1; }
has_prompt() { [ -n "$(prompt)" ]; }
focus() { xdotool windowfocus --sync "$1" 2>/dev/null; sleep 0.1; }

# The form: a marker label of a colour of its own (the one the user moves) and small labels in
# rows for the script.
{
  printf '{\n  "format": "vellumark-form",\n  "version": 1,\n'
  printf '  "form": {"Caption": "race", "Width": 400, "Height": 240},\n  "controls": [\n'
  printf '    {"type": "Vellumark", "extender": {"Name": "Mark", "Left": %d, "Top": %d, "Width": %d, "Height": %d},' \
    $MARK_LEFT $MARK_TOP $MARK_SIDE $MARK_SIDE
  printf ' "properties": {"Caption": "", "BackColor": %d}}' $MARK_OLE
  for k in $(seq $LABELS); do
    printf ',\n    {"type": "Vellumark", "extender": {"Name": "L%d", "Left": %d, "Top": %d, "Width": 300, "Height": 195},' \
      "$k" $(((k - 1) % 9 * 300)) $(((k - 1) / 9 * 195))
    printf ' "properties": {"Caption": ""}}'
  done
  printf '\n  ]\n}\n'
} > "$FORM"
vm form list "$FORM" >/dev/null || fail "the race form cannot be read"

"$VM" design "$FORM" > "$WORK/stdout" 2> "$WORK/stderr" &
APP_PID=$!
wait_for 100 has_window "$(title)" || { cat "$WORK/stderr"; fail "no designer window"; }
WIN=$(window_of "$(title)")
xdotool windowsize "$WIN" 800 580
settle_window "$WIN"
focus "$WIN"
shot "$WORK/form.png"
box=$(convert "$WORK/form.png" -fill black +opaque "#$MARK_COLOUR" -format '%@' info:)
x=${box#*+}; y=${x#*+}; x=${x%%+*}
MARK_X=$((x + MARK_SIDE / TWIPS_PER_PIXEL / 2))
MARK_Y=$((y + MARK_SIDE / TWIPS_PER_PIXEL / 2))

# The script: each update sets one place once and notes it when the command says it succeeded.
(
  n=0
  for p in "${PROPERTIES[@]}"; do
    for k in $(seq $LABELS); do
      [ $n = $UPDATES ] && exit 0
      n=$((n + 1))
      QT_QPA_PLATFORM=offscreen "$VM" form set "$FORM" "L$k.$p=u$n" 2>>"$WORK/script.err" &&
        echo "L$k $p u$n" >> "$WORK/succeeded"
      sleep "$SCRIPT_PAUSE"
    done
  done
) &
SCRIPT=$!

saves=0
reloads=0
no_prompt() { ! has_prompt; }
# Ctrl+S; when the designer finds the file changed, Reload (the move stays in Undo). Fails when
# it reloaded.
save_once() {
  focus "$WIN"
  xdotool key ctrl+s
  saves=$((saves + 1))
  wait_for 3 has_prompt || return 0
  focus "$(prompt)"
  xdotool key alt+r
  reloads=$((reloads + 1))
  wait_for 20 no_prompt || fail "the question did not go on Alt+R"
  return 1
}
step=Down
while kill -0 "$SCRIPT" 2>/dev/null; do
  focus "$WIN"
  xdotool mousemove $MARK_X $MARK_Y click 1 key "$step"
  [ $step = Down ] && step=Up || step=Down
  sleep 0.05
  # After a reload the user saves again at once: the file as it is now, and whatever lands
  # meanwhile.
  save_once || save_once
done
wait "$SCRIPT"
kill "$APP_PID" 2>/dev/null; wait "$APP_PID" 2>/dev/null; APP_PID=

succeeded=$(wc -l < "$WORK/succeeded")
lost=0
while read -r label property value; do
  [ "$(vm form get "$FORM" "$label.$property")" = "$value" ] || lost=$((lost + 1))
done < "$WORK/succeeded"
echo "design_race: $saves designer saves ($reloads found the file changed and reloaded), $succeeded of $UPDATES form set updates succeeded, $lost lost"
[ "$succeeded" = $UPDATES ] || fail "form set failed beside the designer: $(sort -u "$WORK/script.err" | head -3)"
[ $lost = 0 ] || fail "$lost form set updates that reported success were lost"
echo "design_race: ok"
