#!/usr/bin/env bash
# vellumark render --scale and page --scale from the outside: pictures at F times the size,
# drawn at that resolution, the bounds of F, and the picture limits counted in device pixels.
# Usage: bash scale_cli.sh path/to/vellumark
SHOWCASE="${VM_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}/examples/showcase.vmf"
source "$(dirname "$0")/cli.bash" scale_cli "$@"

# png_info FILE [INK]: prints "width height rows columns": the picture's size and how many
# distinct rows and columns its pixels of colour INK (rrggbb) make.
png_info() {
  local size
  size=$(identify -format '%w %h' "$1") || return 1
  convert "$1" -depth 8 rgb:- | python3 -c '
import sys
w, h = map(int, sys.argv[1:3])
ink = bytes.fromhex(sys.argv[3])
data = sys.stdin.buffer.read()
flags = [tuple(data[(y * w + x) * 3:(y * w + x) * 3 + 3] == ink for x in range(w)) for y in range(h)]
print(w, h, len(set(flags)), len(set(zip(*flags))))' $size "${2:-000000}"
}

LABEL=(--set "Caption=Hamburgefonstiv" --set "Font.Name=Liberation Sans" --set "Font.Size=12"
       --set BorderStyle=1 --set ForeColor=192 --size 160x40)

# --- help -----------------------------------------------------------------------------------
expect 0 "$vm" render --help
grep -q -- "--scale F" out.txt || fail "render --help does not describe --scale"
expect 0 "$vm" page --help
grep -q -- "--scale F" out.txt || fail "page --help does not describe --scale"

# --- a label at 1, 1.5 and 2 ------------------------------------------------------------------
expect 0 "$vm" render "${LABEL[@]}" -o one.png
expect 0 "$vm" render "${LABEL[@]}" --scale 2 -o twice.png
expect 0 "$vm" render "${LABEL[@]}" --scale=1.5 -o half.png
read -r w1 h1 rows1 cols1 <<<"$(png_info "one.png" c00000)"
read -r w2 h2 rows2 cols2 <<<"$(png_info "twice.png" c00000)"
read -r w3 h3 _ _ <<<"$(png_info "half.png" c00000)"
[ "$w1 $h1" = "160 40" ] || fail "render at 1: $w1 x $h1, expected 160 x 40"
[ "$w2 $h2" = "320 80" ] || fail "render --scale 2: $w2 x $h2, expected 320 x 80"
[ "$w3 $h3" = "240 60" ] || fail "render --scale 1.5: $w3 x $h3, expected 240 x 60"
# Doubling the 1x picture would give its rows and columns again, no more.
[ "$rows2" -gt "$rows1" ] || fail "render --scale 2: $rows2 distinct rows of ink, no more than the $rows1 at 1"
[ "$cols2" -gt "$cols1" ] || fail "render --scale 2: $cols2 distinct columns of ink, no more than the $cols1 at 1"

# A form: the whole of it at twice the size.
expect 0 "$vm" render "$SHOWCASE" -o "form1.png"
expect 0 "$vm" render "$SHOWCASE" --scale 2 -o "form2.png"
read -r fw1 fh1 _ _ <<<"$(png_info "form1.png")"
read -r fw2 fh2 _ _ <<<"$(png_info "form2.png")"
[ "$((fw1 * 2)) $((fh1 * 2))" = "$fw2 $fh2" ] || fail "render FORM --scale 2: $fw2 x $fh2 from $fw1 x $fh1"

# The user's own scale factor does not change render's pictures.
expect 0 env QT_SCALE_FACTOR=3 "$vm" render "${LABEL[@]}" -o "env.png"
cmp -s "env.png" "one.png" || fail "render under QT_SCALE_FACTOR=3 differs from render at 1"

# --- the dialog ---------------------------------------------------------------------------------
expect 0 "$vm" page "$SHOWCASE" Title --tab 1 -o "page1.png"
expect 0 "$vm" page "$SHOWCASE" Title --tab 1 --scale 2 -o "page2.png"
read -r pw1 ph1 _ _ <<<"$(png_info "page1.png")"
read -r pw2 ph2 _ _ <<<"$(png_info "page2.png")"
[ "$((pw1 * 2)) $((ph1 * 2))" = "$pw2 $ph2" ] || fail "page --scale 2: $pw2 x $ph2 from $pw1 x $ph1"
expect 2 "$vm" page "$SHOWCASE" Title --scale 2

# --- bounds -------------------------------------------------------------------------------------
for bad in 0.5 0 4.01 5 abc 1,5 1. .5 -2 ""; do
    expect 2 "$vm" render --set Caption=x --scale "$bad" -o "bad.png"
    stderr_has "from 1 to 4"
    [ -e "bad.png" ] && fail "render --scale '$bad' wrote a picture"
done
expect 0 "$vm" render --set Caption=x --size 100x20 --scale 4 -o "four.png"
# The picture limits count device pixels: a label within them at 1 is past them at 4.
expect 1 "$vm" render --set Caption=x --size 8192x20 --scale 4 -o "big.png"
stderr_has "error 7"
[ -e "big.png" ] && fail "render past the picture limit wrote a picture"

# A form past the bounds in device pixels is refused before it is made: a form of 4,000 x 2,500
# pixels is 16,000 x 10,000 at 4 (more than 256 MiB), and 1,000 labels of 93 x 93 pixels show
# 533 MiB at 4, more than the 512 MiB a form's surfaces hold. Each is refused with error 7
# naming the bound, having taken little memory (the file alone is read).
python3 - <<'EOF'
import json
def form(side):
    labels = [{"type": "Vellumark", "extender": {"Name": "L%d" % i, "Left": (i % 40) * 1500, "Top": (i // 40) * 1500,
                                                  "Width": side, "Height": side}, "properties": {"Caption": "Label %d" % i}}
              for i in range(1000)]
    return json.dumps({"format": "vellumark-form", "version": 1, "form": {"Width": 4000, "Height": 2500}, "controls": labels})
open("labels-large.vmf", "w").write(form(1400))
open("labels-small.vmf", "w").write(form(600))
EOF
for f in labels-large:"512 MiB a form's surfaces" labels-small:"16000 x 10000"; do
    file="${f%%:*}.vmf"
    expect 1 "$vm" render "$file" --scale 4 -o "$file.png"
    stderr_has "error 7"
    stderr_has "${f#*:}"
    [ -e "$file.png" ] && fail "$file at 4 wrote a picture"
    # The peak, where GNU time is there to measure it.
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "%M" -o peak.txt "$vm" render "$file" --scale 4 -o "$file.png" >/dev/null 2>&1
        peak=$(tail -1 peak.txt)
        [ "$peak" -lt 204800 ] || fail "$file at 4: a peak of $peak KiB before the refusal (less than 200 MiB expected)"
    fi
done

# One label is checked alone: it holds its surface and its picture at the scale, and a second
# picture for see-through text with a shadow. A label of 2,000 pixels a side is 8,000 at 4 (244
# MiB, within a picture's bounds), three times that is past the form's 512 MiB: refused before
# the form is made. The 1,000 labels above are no reason to refuse one of them: the others may
# fail to draw and leave it room, and the first draws.
python3 - <<'EOF2'
import json
label = {"type": "Vellumark", "extender": {"Name": "Big", "Width": 30000, "Height": 30000},
         "properties": {"Caption": "x", "BackStyle": 2, "ShadowX": 2}}
open("see-through.vmf", "w").write(json.dumps({"format": "vellumark-form", "version": 1, "controls": [label]}))
EOF2
expect 1 "$vm" render see-through.vmf --control Big --scale 4 -o big-label.png
stderr_has "error 7"
stderr_has "the label Big would hold 732 MiB"
[ -e "big-label.png" ] && fail "a label past the budget at 4 wrote a picture"
expect 0 "$vm" render labels-large.vmf --control L0 --scale 4 -o first-label.png

finish
