#!/usr/bin/env bash
# The live program under Xvfb at rest: a shown form of labels, and the designer with one, with
# the pointer off their windows, use next to no processor time. A program that paints or polls
# without end uses most of a core, so the bound is far from both.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
trap cleanup EXIT
start_x
WORK=$(mktemp -d)

MEASURE_SECONDS=3
# At rest the program is asleep: it may use at most this share of the wall time.
MAX_CPU_PERCENT=10
# Where the pointer rests: the screen's bottom right corner, clear of every window.
AWAY="799 599"
CLOCK_TICKS=$(getconf CLK_TCK)

vm() { QT_QPA_PLATFORM=offscreen "$VM" "$@" 2>/dev/null; }

# The process's user and system time so far, in clock ticks.
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# measure WHAT: fails when the running program $APP_PID used more than its share over the stretch.
measure() {
  local before after used limit
  before=$(cpu_ticks "$APP_PID") || fail "$1: the program ended"
  sleep "$MEASURE_SECONDS"
  after=$(cpu_ticks "$APP_PID") || fail "$1: the program ended"
  used=$((after - before))
  limit=$((MEASURE_SECONDS * CLOCK_TICKS * MAX_CPU_PERCENT / 100))
  echo "$1: $used of $((MEASURE_SECONDS * CLOCK_TICKS)) clock ticks busy"
  [ "$used" -lt "$limit" ] || fail "$1 is busy at rest: $used clock ticks in ${MEASURE_SECONDS} s (limit $limit)"
}

stop_app() {
  kill "$APP_PID" 2>/dev/null
  wait "$APP_PID" 2>/dev/null
  APP_PID=
}

# run_form TITLE: runs $FORM, waits for its window and moves the pointer off it.
run_form() {
  "$VM" run "$FORM" --events > "$WORK/events" 2> "$WORK/stderr" &
  APP_PID=$!
  wait_for 100 has_window "$1" || { cat "$WORK/stderr"; fail "no window $1"; }
  settle_window "$(window_of "$1")"
  xdotool mousemove $AWAY
  sleep 0.5
}

# One default label.
FORM=$WORK/one.vmf
vm form new "$FORM" --caption "Idle one" --size 400x200 >/dev/null || fail "form new one"
vm form add "$FORM" --name Label1 >/dev/null || fail "form add Label1"
run_form "Idle one"
measure "a form of one label"
stop_app

# Labels of every kind of background and an auto-sized one, after the pointer passed over them.
FORM=$WORK/kinds.vmf
vm form new "$FORM" --caption "Idle kinds" --size 400x200 >/dev/null || fail "form new kinds"
for n in Opaque Glass Cut Sized; do vm form add "$FORM" --name $n >/dev/null || fail "form add $n"; done
vm form set "$FORM" Opaque.Left=150 Opaque.Top=150 Opaque.BorderStyle=1 Opaque.MouseOverEffect=1 \
  'Opaque.ToolTipText=A tip' Glass.Left=150 Glass.Top=900 Glass.BackStyle=0 \
  Cut.Left=3000 Cut.Top=150 Cut.BackStyle=2 Cut.ShadowX=2 Cut.ShadowY=2 \
  Sized.Left=3000 Sized.Top=900 Sized.AutoSize=1 'Sized.Caption=Sized to fit' >/dev/null || fail "form set kinds"
run_form "Idle kinds"
# Over each label and off again: the hover, the tooltip's count and the exit poll all end.
for at in "30 25" "30 75" "230 25" "210 65"; do
  read -r dx dy <<< "$at"
  xdotool mousemove $((X + dx)) $((Y + dy)); sleep 0.2
  xdotool mousemove $((X + dx + 2)) $((Y + dy)); sleep 0.3
  # An empty part of the form between two labels.
  xdotool mousemove $((X + 380)) $((Y + 180)); sleep 0.2
done
xdotool mousemove $AWAY
sleep 0.5
for n in Opaque Glass Cut Sized; do
  grep -q "^$n MouseEnter\$" "$WORK/events" || fail "the pointer did not pass over $n: $(cat "$WORK/events")"
  grep -q "^$n MouseExit\$" "$WORK/events" || fail "the pointer did not leave $n: $(cat "$WORK/events")"
done
measure "a form of four kinds of label, after a hover"
stop_app

# The designer with one label.
FORM=$WORK/design.vmf
vm form new "$FORM" --caption design --size 400x200 >/dev/null || fail "form new design"
vm form add "$FORM" --name Label1 >/dev/null || fail "form add design Label1"
"$VM" design "$FORM" > "$WORK/stdout" 2> "$WORK/stderr" &
APP_PID=$!
wait_for 100 has_window 'design\.vmf - Vellumark Designer' || { cat "$WORK/stderr"; fail "no designer window"; }
WIN=$(window_of 'design\.vmf - Vellumark Designer')
# Smaller than the screen, so that the pointer can rest off it.
xdotool windowsize "$WIN" 700 500
settle_window "$WIN"
xdotool mousemove $AWAY
sleep 0.5
measure "the designer with one label"
stop_app

echo "live_idle: ok"
