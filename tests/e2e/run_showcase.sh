#!/usr/bin/env bash
# make run without a display: scripts/run-showcase renders the showcase into the build folder
# from a copy of examples/showcase.vmf kept there, and no file of the checkout's top folder or of
# examples/ appears, changes or goes. The copy is made when missing, kept when saved after the
# example, and made anew when older than it.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
need compare
SRC=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
BUILD=$WORK/build
EXAMPLE=$SRC/examples/showcase.vmf
COPY=$BUILD/showcase/showcase.vmf
PICTURE=$BUILD/showcase.png

# The names in the top folder (build folders change inside while tests run), and every file of
# examples/ with its size and time.
snapshot() {
  (cd "$SRC" && find . -mindepth 1 -maxdepth 1 -printf '%P\n' && find examples -printf '%p %s %T@\n') | sort
}
# As make run starts it, with no display to show on.
run_showcase() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$SRC/scripts/run-showcase" "$VM" "$BUILD" \
    >"$WORK/stdout" 2>"$WORK/stderr" || { cat "$WORK/stderr"; fail "run-showcase ($1)"; }
  grep -qF "$PICTURE" "$WORK/stdout" || fail "run-showcase does not say where the picture is ($1): $(cat "$WORK/stdout")"
}
pixels_differ() { compare -metric AE "$1" "$2" null: 2>&1; }
vm() { QT_QPA_PLATFORM=offscreen "$VM" "$@" 2>/dev/null; }

before=$(snapshot)
vm render "$EXAMPLE" -o "$WORK/example.png" || fail "render of the example"

run_showcase "first run"
[ -f "$COPY" ] && cmp -s "$COPY" "$EXAMPLE" || fail "the first run left no copy of the example at $COPY"
[ "$(pixels_differ "$PICTURE" "$WORK/example.png")" = 0 ] || fail "the first run's picture is not the showcase"

# Saved after the example (as the designer saves): kept, and shown.
vm form set "$COPY" Title.Caption=Changed >/dev/null || fail "form set on the copy"
run_showcase "a changed copy"
[ "$(vm form get "$COPY" Title.Caption)" = Changed ] || fail "a copy saved after the example was replaced"
[ "$(pixels_differ "$PICTURE" "$WORK/example.png")" != 0 ] || fail "the picture is not of the changed copy"

# Older than the example: made anew.
touch -d '2000-01-01' "$COPY"
run_showcase "an old copy"
cmp -s "$COPY" "$EXAMPLE" || fail "a copy older than the example was kept"
[ "$(pixels_differ "$PICTURE" "$WORK/example.png")" = 0 ] || fail "the picture is not of the copy made anew"

after=$(snapshot)
[ "$before" = "$after" ] || fail "run-showcase changed the checkout:
$(diff <(echo "$before") <(echo "$after") | grep '^[<>]')"

echo "run_showcase: ok"
