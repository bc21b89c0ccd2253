#!/usr/bin/env bash
# The form-file commands end to end: form new/add/set/get/list, render FILE, run FILE, and the
# exit codes and messages for bad input.
#   form_cli.sh VELLUMARK
source "$(dirname "$0")/cli.bash" form_cli "$@"

# png_size FILE: "W H" from the PNG header.
png_size() {
  local hex
  hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  echo "$((16#${hex:0:8})) $((16#${hex:8:8}))"
}

# --- form new / add / set / get / list ---------------------------------------------------------

expect 0 "$vm" form new f.vmf --caption 'Test form' --size 300x200
[ -s f.vmf ] || fail "form new wrote no file"
grep -q '"format": "vellumark-form"' f.vmf || fail "not a form file: $(head -3 f.vmf)"

expect 0 "$vm" form add f.vmf
[ "$(cat out.txt)" = Vellumark1 ] || fail "form add printed $(cat out.txt), not Vellumark1"
expect 0 "$vm" form add f.vmf Vellumark --name Red --left 1500 --top 750
[ "$(cat out.txt)" = Red ] || fail "form add --name printed $(cat out.txt)"

expect 0 "$vm" form set f.vmf 'Red.Caption=Two\nlines' Red.LabelAngle=37.5 Red.Font.Size=14 \
  Red.BackColor='&H000000FF' Red.BorderStyle=Single Red.Enabled=False Red.ToolTipText='A tip' \
  Red.Width=1200 Red.Height=600 'Form.Caption=Renamed' Form.BackColor='&H00FFFFFF'

check_get() {
  expect 0 "$vm" form get f.vmf "$1"
  [ "$(cat out.txt)" = "$2" ] || fail "form get $1 printed \"$(cat out.txt)\", not \"$2\""
}
check_get Red.LabelAngle 37.5
check_get Red.Font.Size 14
check_get Red.BackColor 255
check_get Red.BorderStyle 1
check_get Red.Enabled False
check_get Red.ToolTipText 'A tip'
check_get Red.Left 1500
check_get Red.Width 1200
check_get Vellumark1.Caption Vellumark1
check_get Vellumark1.Enabled True
check_get Form.Caption Renamed
check_get Form.Width 300
expect 0 "$vm" form get f.vmf Red.Caption
[ "$(cat out.txt)" = "$(printf 'Two\r\nlines')" ] || fail "the caption's line break did not survive"

expect 0 "$vm" form list f.vmf
printf 'Vellumark\tVellumark1\t120\t120\t1815\t495\nVellumark\tRed\t1500\t750\t1200\t600\n' >want.txt
diff -u want.txt out.txt >&2 || fail "form list"

# A value equal to its default is not stored, a changed one is.
grep -q '"Enabled": false' f.vmf || fail "Enabled False is not stored"
[ "$(grep -c '"Enabled"' f.vmf)" = 1 ] || fail "an enabled label stored Enabled"

# --- render FILE ---------------------------------------------------------------------------------

expect 0 "$vm" render f.vmf -o form.png
[ "$(png_size form.png)" = "300 200" ] || fail "the form rendered at $(png_size form.png), not 300 200"
expect 0 "$vm" render f.vmf --control Red -o red.png
[ "$(png_size red.png)" = "80 40" ] || fail "the label rendered at $(png_size red.png), not 80 40"
expect 0 "$vm" render f.vmf --control Red --set LabelAngle=0 -o red0.png
check_get Red.LabelAngle 37.5  # rendering changes no file
if command -v convert >/dev/null; then
  # The red label sits where the form puts it: 1500, 750 twips are 100, 50 pixels.
  pixel() { convert form.png -format "%[pixel:p{$1,$2}]" info:; }
  case "$(pixel 105 55)" in *255,0,0*|red) ;; *) fail "no red label at 105,55: $(pixel 105 55)" ;; esac
  case "$(pixel 95 45)" in *255,255,255*|white) ;; *) fail "the form is not white at 95,45: $(pixel 95 45)" ;; esac
fi

# The showcase renders.
if [ -n "${VM_SOURCE_DIR:-}" ] && [ -f "$VM_SOURCE_DIR/examples/showcase.vmf" ]; then
  expect 0 "$vm" render "$VM_SOURCE_DIR/examples/showcase.vmf" -o showcase.png
  [ "$(png_size showcase.png)" = "640 480" ] || fail "the showcase rendered at $(png_size showcase.png)"
  # The desktop gets the address as it stands (no prefix is added): the whole one the tooltip promises.
  expect 0 "$vm" form get "$VM_SOURCE_DIR/examples/showcase.vmf" LinkWeb.HyperUrl
  url=$(cat out.txt)
  expect 0 "$vm" form get "$VM_SOURCE_DIR/examples/showcase.vmf" LinkWeb.ToolTipText
  [ "$url" = https://example.org ] && grep -qF "$url" out.txt ||
    fail "the web link opens \"$url\", its tooltip says \"$(cat out.txt)\""
fi

# --- run FILE ------------------------------------------------------------------------------------

expect 0 "$vm" run f.vmf --quit-after 200
expect 1 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$vm" run f.vmf
stderr_has "needs a display"
if command -v xvfb-run >/dev/null; then
  expect 0 env -u QT_QPA_PLATFORM xvfb-run -a "$vm" run f.vmf --quit-after 300
fi

# --- bad input -----------------------------------------------------------------------------------

cp f.vmf before.vmf
unchanged() { cmp -s f.vmf before.vmf || fail "$1 changed the file"; }

expect 2 "$vm" form set f.vmf Red.NoSuchProperty=1
stderr_has NoSuchProperty
unchanged "an unknown property"
expect 2 "$vm" form set f.vmf Red.Caption=ok Red.LabelAngle=steep
stderr_has steep
stderr_has f.vmf
unchanged "a refused value after a good one"
expect 2 "$vm" form set f.vmf Red.BackStyle=Glassy
stderr_has Glassy
expect 2 "$vm" form set f.vmf Nobody.Caption=x
stderr_has Nobody
# An index with no name before it is no NAME(INDEX).PROP.
expect 2 "$vm" form set f.vmf '(3).Caption=x'
stderr_has "no NAME before the index"
expect 2 "$vm" form set f.vmf Red.Width=100000000
unchanged "an extreme width"
expect 2 "$vm" form set f.vmf Red.Name=Vellumark1
stderr_has taken
expect 2 "$vm" form set f.vmf Red.Name=Form
expect 2 "$vm" form set f.vmf 'Red.Name=bad name'
expect 2 "$vm" form set f.vmf Red
expect 2 "$vm" form add f.vmf --name Red
stderr_has taken
expect 2 "$vm" form add f.vmf Button
stderr_has Button
expect 2 "$vm" form get f.vmf Red.Nothing
expect 2 "$vm" form frobnicate f.vmf
expect 2 "$vm" frobnicate
expect 2 "$vm" render f.vmf --control Nobody -o x.png
expect 2 "$vm" render f.vmf --size 10x10 -o x.png
unchanged "refused commands"

expect 1 "$vm" form new f.vmf
stderr_has exists
unchanged "form new over an existing file"
expect 1 "$vm" form list missing.vmf
stderr_has missing.vmf
expect 1 "$vm" form new no-such-folder/f.vmf
stderr_has no-such-folder/f.vmf

head -c 300 f.vmf >truncated.vmf
cp truncated.vmf truncated-before.vmf
expect 1 "$vm" form set truncated.vmf Red.Caption=x
stderr_has truncated.vmf
grep -qE 'line [0-9]+, column [0-9]+' err.txt || fail "no line and column: $(cat err.txt)"
cmp -s truncated.vmf truncated-before.vmf || fail "a broken file was changed"
expect 1 "$vm" render truncated.vmf -o x.png
expect 1 "$vm" run truncated.vmf --quit-after 100

sed 's/"version": 1/"version": 7/' f.vmf >newer.vmf
expect 1 "$vm" form list newer.vmf
stderr_has "version 7"

# A save that cannot complete (the file-size limit stops it half-way) leaves the old file.
for i in 1 2 3 4 5 6; do "$vm" form add f.vmf >/dev/null || fail "form add $i"; done
cp f.vmf before.vmf
expect 1 bash -c "ulimit -f 2; exec \"\$0\" form set f.vmf 'Red.Caption=$(printf 'x%.0s' $(seq 3000))'" "$vm"
stderr_has f.vmf
unchanged "a save beyond the file-size limit"
leftovers=$(ls -A | grep -c '\.tmp$' || true)
[ "$leftovers" = 0 ] || fail "temporary files were left: $(ls -A)"

# --- bounds: what one input may cost -----------------------------------------------------------

# Pictures past the surface limits fail the pass with out of memory (7), at once.
expect 1 "$vm" render --set Caption=Hi --set ShadowX=30000 --set ShadowY=30000 --set AutoSize=True -o big.png
stderr_has "error 7"
[ ! -e big.png ] || fail "a picture past the limits was written"
# A long turned line draws only what shows in its picture; asked to size the label to the whole
# turned line, it fails the pass with out of memory, and the message quotes the caption cut.
expect 0 timeout 20 "$vm" render --set "Caption=$(printf 'W%.0s' $(seq 10000))" --set LabelAngle=37.5 --size 300x200 -o long.png
[ "$(png_size long.png)" = "300 200" ] || fail "the long line's picture is $(png_size long.png 2>/dev/null)"
expect 1 "$vm" render --set "Caption=$(printf 'W%.0s' $(seq 10000))" --set LabelAngle=37.5 --set AutoSize=True -o long-auto.png
stderr_has "error 7"
[ "$(wc -c <err.txt)" -lt 600 ] || fail "the message quotes the whole caption: $(wc -c <err.txt) bytes"
[ ! -e long-auto.png ] || fail "a picture past the limits was written"

# A picture the system cannot allocate is out of memory too, never a blank picture.
expect 1 bash -c 'ulimit -v 400000; exec "$0" render --set Caption=Hi --size 8192x8192 -o oom.png' "$vm"
stderr_has "error 7"
[ ! -e oom.png ] || fail "a picture that could not be allocated was written"

# --size is 1..8192 a side; anything else is a usage error.
for size in 0x0 20000x20000 8193x10 10x0; do
  expect 2 "$vm" render --set Caption=x --size "$size" -o size.png
  stderr_has "$size"
done
expect 0 "$vm" render --set Caption=x --size=40x20 --output=eq.png
[ "$(png_size eq.png)" = "40 20" ] || fail "--size=40x20 --output=eq.png wrote $(png_size eq.png 2>/dev/null)"

# A file whose label cannot be drawn: listed, edited and saved with its values (a warning names
# it), and refused by render, which writes no picture.
cat >huge.vmf <<'EOF'
{"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark",
 "extender": {"Name": "Huge"}, "properties": {"Caption": "Hi", "ShadowX": 10000, "ShadowY": 10000, "AutoSize": true}}]}
EOF
huge_properties() { python3 -c 'import json, sys; print(json.dumps(json.load(open(sys.argv[1]))["controls"][0]["properties"], sort_keys=True))' huge.vmf; }
huge_before=$(huge_properties)
expect 0 "$vm" form list huge.vmf
grep -q "^Vellumark	Huge	" out.txt || fail "form list did not list the label: $(cat out.txt)"
expect 0 "$vm" form set huge.vmf Huge.Tag=x
stderr_has "error 7"
stderr_has huge.vmf
stderr_has Huge
[ "$(huge_properties)" = "$huge_before" ] || fail "the undrawable label was saved as $(huge_properties), not $huge_before"
expect 0 "$vm" form get huge.vmf Huge.Tag
[ "$(cat out.txt)" = x ] || fail "Huge.Tag was not saved: $(cat out.txt)"
expect 1 "$vm" render huge.vmf -o huge.png
stderr_has "error 7"
stderr_has Huge
[ ! -e huge.png ] || fail "render of a label that cannot be drawn wrote huge.png"

# A long turned caption in a big font: list reads it without making the label, and the label
# draws its own picture's worth of it; sized to the whole turned block it cannot be drawn.
python3 -c 'import json; print(json.dumps({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark", "extender": {"Name": "Long"}, "properties": {"Caption": "word " * 4000, "LabelAngle": 45, "FontSize": 72}}]}))' >long.vmf
expect 0 timeout 20 "$vm" form list long.vmf
expect 0 timeout 20 "$vm" form get long.vmf Long.Caption
python3 -c 'import json; print(json.dumps({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark", "extender": {"Name": "Long"}, "properties": {"Caption": "word " * 4000, "LabelAngle": 45, "FontSize": 72, "AutoSize": True}}]}))' >long-auto.vmf
expect 0 timeout 20 "$vm" form list long-auto.vmf
expect 0 timeout 20 "$vm" form get long-auto.vmf Long.Caption
expect 1 timeout 20 "$vm" render long-auto.vmf -o long-auto.png
stderr_has "error 7"

# A label of no area: the form renders without it; alone it is named.
expect 0 "$vm" form new zero.vmf
expect 0 "$vm" form add zero.vmf --name Flat
expect 0 "$vm" form add zero.vmf --name Shown
expect 0 "$vm" form set zero.vmf Flat.Width=0
expect 0 "$vm" render zero.vmf -o zero.png
expect 1 "$vm" render zero.vmf --control Flat -o flat.png
stderr_has Flat
expect 1 "$vm" render --set 'Caption=\n\n' --set AutoSize=True -o breaks.png
stderr_has "no area"

# "-" is standard input for the commands that only read.
expect 0 bash -c '"$0" form list - <zero.vmf' "$vm"
grep -q "Shown" out.txt || fail "form list - did not read standard input: $(cat out.txt)"
expect 2 "$vm" form set - Flat.Tag=x

# --- help ------------------------------------------------------------------------------------------

for cmd in "form" "form new" "form add" "form set" "form get" "form list" "render" "run" "typelib"; do
  # shellcheck disable=SC2086
  expect 0 "$vm" $cmd --help
  grep -q Usage out.txt || fail "$cmd --help shows no usage"
done

finish
