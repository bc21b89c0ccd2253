#!/usr/bin/env bash
# Qt Designer's own writer: the hand-written labelform.ui (every property of vm::Label in the
# element Designer writes for its type) opened in the real Qt Designer with the Vellumark plugin,
# saved there with Ctrl+S, and the file Designer wrote loaded back through the plugin with every
# property as labelform_values.h gives it. Designer must not warn that a property could not be
# written. Skipped when Designer or the plugin is not there.
# Usage: bash designer_save.sh path/to/vellumark (the build folder is $VM_BINARY_DIR)
set -u
. "$(dirname "$0")/lib.bash"

skip() { echo "SKIP: $*"; exit 0; }

BUILD=${VM_BINARY_DIR:?VM_BINARY_DIR names the build folder}
SOURCE=${VM_SOURCE_DIR:?VM_SOURCE_DIR names the source folder}
FORM_DIR=$SOURCE/designer/tests
PLUGIN_PATH=$BUILD/plugins           # Designer looks in $QT_PLUGIN_PATH/designer
CHECK=$BUILD/designer/tests/designer_form_check
# Qt 6's Designer (a `designer` on the PATH may be Qt 5's, which cannot load the plugin).
QT_BINS=$(qtpaths6 --query QT_INSTALL_BINS 2>/dev/null || echo /usr/lib/qt6/bin)
DESIGNER=$QT_BINS/designer
[ -x "$DESIGNER" ] || skip "Qt Designer is not installed (designer-qt6): no $DESIGNER"
compgen -G "$PLUGIN_PATH/designer/*vellumark_designer*" >/dev/null \
  || skip "the Designer plugin is not built (qt6-tools-dev): nothing in $PLUGIN_PATH/designer"
[ -x "$CHECK" ] || skip "designer_form_check is not built"

# The form's back colour, which nothing of Designer itself has: the form is open and drawn.
FORM_BACK=ffffe0
# How long Designer may take on a loaded machine: to open the form, and to write it.
OPEN_TRIES=600                       # tenths of a second
SAVE_TRIES=100
SAVE_ATTEMPTS=3

trap cleanup EXIT
start_x
WORK=$(mktemp -d)
cp "$FORM_DIR/labelform.ui" "$FORM_DIR/icon.png" "$WORK/" || fail "cannot copy the form to $WORK"
FORM=$WORK/labelform.ui

# Designer's settings of its own (its first start: the docked window), not the user's.
export XDG_CONFIG_HOME=$WORK/config
QT_PLUGIN_PATH=$PLUGIN_PATH "$DESIGNER" "$FORM" > "$WORK/designer.log" 2>&1 &
APP_PID=$!

WIN=$(timeout "$((OPEN_TRIES / 10))" xdotool search --sync --onlyvisible --name '^Qt Designer$' 2>/dev/null | head -n 1)
[ -n "$WIN" ] || { cat "$WORK/designer.log"; fail "Designer showed no window"; }
form_drawn() {
  kill -0 "$APP_PID" 2>/dev/null || return 0
  shot "$WORK/shot.png" && convert "$WORK/shot.png" -format %c histogram:info:- | grep -qi "#$FORM_BACK"
}
wait_for "$OPEN_TRIES" form_drawn || { cat "$WORK/designer.log"; fail "Designer did not show the form"; }
kill -0 "$APP_PID" 2>/dev/null || { cat "$WORK/designer.log"; fail "Designer ended"; }

# The form is in Designer now: the file goes, and only Designer's writing brings it back.
mv "$FORM" "$WORK/labelform.hand.ui" || fail "cannot move $FORM"
saved() { [ -f "$FORM" ] && grep -q '</ui>' "$FORM"; }
for _ in $(seq "$SAVE_ATTEMPTS"); do
  xdotool windowfocus --sync "$WIN" 2>/dev/null
  xdotool key ctrl+s
  wait_for "$SAVE_TRIES" saved && break
done
saved || { cat "$WORK/designer.log"; fail "Designer did not write $FORM on Ctrl+S"; }

if grep -i 'could not be written' "$WORK/designer.log"; then
  fail "Designer could not write a property of the label"
fi
QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH=$PLUGIN_PATH "$CHECK" "$FORM" \
  || { diff "$WORK/labelform.hand.ui" "$FORM"; fail "the form Designer saved does not give the label's values"; }
echo "PASS: the form Designer saved gives every property of the label"
