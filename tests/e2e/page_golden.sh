#!/usr/bin/env bash
# The four tabs of the property dialog, rendered headless with the pinned fonts, against their
# golden pictures in golden/. To write them anew after an intended change:
# VM_UPDATE_GOLDEN=1 ctest -R e2e.page_golden (then look at them).
set -u
VM=$1
. "$(dirname "$0")/lib.bash"
need compare
GOLDEN=$(cd "$(dirname "$0")" && pwd)/golden
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export QT_QPA_PLATFORM=offscreen
FORM=$WORK/golden.vmf

"$VM" form new "$FORM" --size 400x200 >/dev/null || fail "form new"
"$VM" form add "$FORM" --name Banner >/dev/null || fail "form add"
"$VM" form set "$FORM" 'Banner.Caption=Golden\nlabel' Banner.LabelAngle=30 Banner.ForeColor=255 \
  Banner.Font.Bold=True Banner.ShadowX=2 Banner.ShadowY=1 Banner.Hyperlink=4 Banner.HyperUrl=sales \
  Banner.Tag=docs Banner.ToolTipText=Hello >/dev/null || fail "form set"

# Usage: --tab without -o, and a tab past the last.
"$VM" page "$FORM" Banner --tab 1 >/dev/null 2>&1; [ $? = 2 ] || fail "--tab without -o is not a usage error"
"$VM" page "$FORM" Banner --tab 4 -o "$WORK/x.png" >/dev/null 2>&1; [ $? = 2 ] || fail "--tab 4 is not a usage error"
"$VM" page "$FORM" Nobody --tab 0 -o "$WORK/x.png" >/dev/null 2>&1; [ $? = 2 ] || fail "an unknown label is not a usage error"
"$VM" page --help | grep -q -- '--tab N' || fail "page --help does not document --tab"
"$VM" --help | grep -q '^  page ' || fail "the main help does not list page"

for tab in 0 1 2 3; do
  out=$WORK/tab$tab.png
  "$VM" page "$FORM" Banner --tab "$tab" -o "$out" 2>"$WORK/stderr" || { cat "$WORK/stderr"; fail "page --tab $tab"; }
  if [ -n "${VM_UPDATE_GOLDEN:-}" ]; then
    cp "$out" "$GOLDEN/page-tab$tab.png"
    continue
  fi
  [ -f "$GOLDEN/page-tab$tab.png" ] || fail "no golden picture page-tab$tab.png (VM_UPDATE_GOLDEN=1 writes it)"
  differ=$(compare -metric AE "$out" "$GOLDEN/page-tab$tab.png" null: 2>&1)
  [ "$differ" = 0 ] || { cp "$out" "${VM_BINARY_DIR:-/tmp}/page-tab$tab.actual.png" 2>/dev/null
                         fail "tab $tab differs from its golden picture in $differ pixels"; }
done
# The tabs differ from each other: --tab shows the tab it names.
[ "$(compare -metric AE "$WORK/tab0.png" "$WORK/tab1.png" null: 2>&1)" != 0 ] || fail "--tab 1 shows the same as --tab 0"

echo "page_golden: ok"
