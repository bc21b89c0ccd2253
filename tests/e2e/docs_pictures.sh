#!/usr/bin/env bash
# The pictures under docs/ are what the program draws now: scripts/docs-pictures makes each anew
# with the pinned fonts, and every committed one must match its new one pixel for pixel. Every
# picture under docs/ has its command there, and examples/showcase.vmf, which they are made from,
# is the form scripts/make-showcase writes. After an intended change: make docs-pictures.
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
need Xvfb; need xdotool; need import; need compare
SRC=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

committed=$(cd "$SRC/docs" && find . -name '*.png' | sed 's|^\./||' | sort)
listed=$("$SRC/scripts/docs-pictures" --list | sort)
[ "$committed" = "$listed" ] || fail "the pictures under docs/ and the ones scripts/docs-pictures makes differ:
$(diff <(echo "$committed") <(echo "$listed") | grep '^[<>]' | sed 's|^< |  only under docs/|; s|^> |  only in the script: |')"

"$SRC/scripts/make-showcase" "$VM" "$WORK/showcase.vmf" "$WORK/showcase.png" >/dev/null 2>"$WORK/stderr" ||
  { cat "$WORK/stderr"; fail "scripts/make-showcase"; }
cmp -s "$WORK/showcase.vmf" "$SRC/examples/showcase.vmf" ||
  fail "examples/showcase.vmf is not the form scripts/make-showcase writes"

NEW=$WORK/pictures
"$SRC/scripts/docs-pictures" "$VM" "$NEW" >/dev/null 2>"$WORK/stderr" || { cat "$WORK/stderr"; fail "scripts/docs-pictures"; }

# Kept for a look when they differ, beside the build's other test output.
KEEP=${VM_BINARY_DIR:-/tmp}/docs-pictures
stale=""
for name in $listed; do
  differ=$(compare -metric AE "$NEW/$name" "$SRC/docs/$name" null: 2>&1)
  [ "$differ" = 0 ] && continue
  case $differ in
    *[!0-9.e+]*) how="($differ)" ;;  # not a count: the sizes differ, or a picture is unreadable
    *) how="in $differ pixels" ;;
  esac
  mkdir -p "$KEEP/$(dirname "$name")" && cp "$NEW/$name" "$KEEP/$name"
  stale="$stale
  docs/$name differs from what the program draws now $how (now: $KEEP/$name)"
done
[ -z "$stale" ] || fail "stale pictures (make docs-pictures writes them anew):$stale"

echo "docs_pictures: ok"
