#!/usr/bin/env bash
# A form with a label its values keep from drawing: every command loads it, the commands that
# save keep its values and warn, render refuses it by name, and a value that lets it draw
# repairs it. Also a caption past the line bound.
#   undrawable_cli.sh VELLUMARK
source "$(dirname "$0")/cli.bash" undrawable_cli "$@"

# The properties of the label $2 in the form file $1, as JSON with sorted keys.
properties_of() {
  python3 -c 'import json, sys
for c in json.load(open(sys.argv[1]))["controls"]:
    if c["extender"]["Name"] == sys.argv[2]:
        print(json.dumps(c["properties"], sort_keys=True))' "$1" "$2"
}

cat >f.vmf <<'EOF'
{"format": "vellumark-form", "version": 1, "controls": [
 {"type": "Vellumark", "extender": {"Name": "A"}, "properties": {"Caption": "Hi", "ShadowX": 2147483647}},
 {"type": "Vellumark", "extender": {"Name": "B", "Top": 600}, "properties": {"Caption": "Bee"}}]}
EOF
a_before=$(properties_of f.vmf A)

# Reading: get and list work on the form, for either label.
expect 0 "$vm" form get f.vmf A.ShadowX
[ "$(cat out.txt)" = 2147483647 ] || fail "form get A.ShadowX printed \"$(cat out.txt)\""
expect 0 "$vm" form get f.vmf B.Caption
[ "$(cat out.txt)" = Bee ] || fail "form get B.Caption printed \"$(cat out.txt)\""
expect 0 "$vm" form list f.vmf
[ "$(cut -f2 out.txt | tr '\n' ' ')" = "A B " ] || fail "form list printed $(cat out.txt)"

# A save keeps A as it is and says so.
expect 0 "$vm" form set f.vmf B.Caption=x
stderr_has warning
stderr_has "The label A cannot be drawn"
stderr_has ShadowX
[ "$(properties_of f.vmf A)" = "$a_before" ] || fail "A was saved as $(properties_of f.vmf A), not $a_before"
expect 0 "$vm" form get f.vmf B.Caption
[ "$(cat out.txt)" = x ] || fail "B.Caption was not saved: \"$(cat out.txt)\""

# No picture of the form or of A; B alone draws.
expect 1 "$vm" render f.vmf -o form.png
for word in f.vmf "label A" ShadowX 2147483647 Overflow; do stderr_has "$word"; done
[ ! -e form.png ] || fail "render of a form that cannot be drawn wrote form.png"
expect 1 "$vm" render f.vmf --control A -o a.png
stderr_has "label A"
[ ! -e a.png ] || fail "render --control A wrote a.png"
expect 0 "$vm" render f.vmf --control B -o b.png
[ -s b.png ] || fail "render --control B wrote no picture"

# The property page opens on it.
expect 0 "$vm" page f.vmf A --tab 0 -o page.png
[ -s page.png ] || fail "page A --tab 0 wrote no picture"

# run shows the form, saying which label it cannot draw.
expect 0 "$vm" run f.vmf --quit-after 200
stderr_has "The label A cannot be drawn"

# A value that lets it draw: saved without a warning, and the form renders.
expect 0 "$vm" form set f.vmf A.ShadowX=0
! grep -q "cannot be drawn" err.txt || fail "a form that draws was saved with a warning: $(cat err.txt)"
expect 0 "$vm" render f.vmf -o form.png
[ -s form.png ] || fail "render wrote no picture after the repair"

# A caption past the line bound: (n - 1) x n x h must stay below 2^31 for n lines of h pixels.
python3 -c 'import json; print(json.dumps({"format": "vellumark-form", "version": 1, "controls": [{"type": "Vellumark", "extender": {"Name": "Lines"}, "properties": {"Caption": "a\r\n" * 14000}}]}))' >lines.vmf
expect 0 "$vm" form get lines.vmf Lines.ShadowX
expect 1 "$vm" render lines.vmf -o lines.png
for word in "error 6" "label Lines" Caption "14000 lines" "2^31"; do stderr_has "$word"; done
[ ! -e lines.png ] || fail "render of a caption past the line bound wrote lines.png"
expect 0 "$vm" form set lines.vmf 'Lines.Caption=a\nb'
expect 0 "$vm" render lines.vmf -o lines.png

finish
