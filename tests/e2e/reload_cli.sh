#!/usr/bin/env bash
# Every command that saves a form, read back by the program itself: form new, form add and
# form set each write a value, and form get (the load every command makes) gives it back, form
# list and render accept the file, and every later save keeps what the earlier ones wrote.
# The property dialog's OK and Apply are read back in page_live.sh, the designer's Save in
# design_live.sh.
#   reload_cli.sh VELLUMARK
source "$(dirname "$0")/cli.bash" reload_cli "$@"

# read_back TARGET WANT [WHAT]: form get prints WANT for TARGET, and the file is accepted.
read_back() {
  expect 0 "$vm" form get r.vmf "$1"
  [ "$(cat out.txt)" = "$2" ] || fail "${3:-$1}: read back \"$(cat out.txt)\", not \"$2\""
  expect 0 "$vm" form list r.vmf
}

expect 0 "$vm" render --set Caption=I --size 16x12 -o icon.png
expect 0 "$vm" render --set Caption=D --size 24x20 -o drag.png

# --- form new and form add -------------------------------------------------------------------

expect 0 "$vm" form new r.vmf --caption 'Round trip' --size 330x210
read_back Form.Caption 'Round trip' "form new --caption"
read_back Form.Width 330 "form new --size"
read_back Form.Height 210 "form new --size"

expect 0 "$vm" form add r.vmf --name Alpha --left 1500 --top 750
[ "$(cat out.txt)" = Alpha ] || fail "form add --name printed \"$(cat out.txt)\""
# A new label takes the standard size, 1815 x 495 twips, and its name as its caption.
for row in "Left 1500" "Top 750" "Width 1815" "Height 495" "Caption Alpha"; do
  read_back "Alpha.${row% *}" "${row#* }" "form add: ${row% *}"
done
expect 0 "$vm" form add r.vmf
[ "$(cat out.txt)" = Vellumark1 ] || fail "form add printed \"$(cat out.txt)\", not Vellumark1"
read_back Vellumark1.Caption Vellumark1 "form add without a name"

# --- form set: each value saved on its own, then read back --------------------------------------

# TARGET=VALUE|WHAT form get prints: numbers in decimal, colours as the OLE value (0x00BBGGRR),
# booleans True/False, enumeration members by number, pictures by their format and size.
rows=(
  'Alpha.LabelAngle=37.5|37.5'
  'Alpha.BackStyle=Transparent Text|2'
  'Alpha.BorderStyle=Etched|6'
  'Alpha.BackColor=&H000000FF|255'
  'Alpha.ForeColor=&H00FF0000|16711680'
  'Alpha.ShadowColor=&H00808080|8421504'
  'Alpha.ShadowX=3|3'
  'Alpha.ShadowY=-2|-2'
  'Alpha.AlignHoriz=Center|2'
  'Alpha.AlignVert=Bottom Justify|1'
  'Alpha.MouseOverEffect=Toggle Underline|3'
  'Alpha.MousePointer=11|11'
  'Alpha.MouseIcon=icon.png|(png 16x12)'
  'Alpha.Hyperlink=EMAIL|4'
  'Alpha.HyperUrl=someone@example.org|someone@example.org'
  'Alpha.HyperCc=cc@example.org|cc@example.org'
  'Alpha.HyperBcc=bcc@example.org|bcc@example.org'
  'Alpha.HyperSubject=A subject|A subject'
  'Alpha.HyperBody=A body|A body'
  'Alpha.Enabled=False|False'
  'Alpha.Font.Name=Liberation Serif|Liberation Serif'
  'Alpha.Font.Size=14|14'
  'Alpha.Font.Bold=True|True'
  'Alpha.Font.Italic=True|True'
  'Alpha.Font.Underline=True|True'
  'Alpha.Font.Strikethrough=True|True'
  'Alpha.Left=2400|2400'
  'Alpha.Top=1200|1200'
  'Alpha.Width=1500|1500'
  'Alpha.Height=600|600'
  'Alpha.Visible=False|False'
  'Alpha.Tag=tagged|tagged'
  'Alpha.ToolTipText=A tip|A tip'
  'Alpha.TabIndex=1|1'
  'Alpha.TabStop=True|True'
  'Alpha.CausesValidation=False|False'
  'Alpha.DragMode=1|1'
  'Alpha.DragIcon=drag.png|(png 24x20)'
  'Alpha.HelpContextID=77|77'
  'Alpha.WhatsThisHelpID=42|42'
  'Vellumark1.AutoSize=True|True'
  'Form.Caption=Renamed form|Renamed form'
  'Form.Width=350|350'
  'Form.Height=260|260'
  'Form.BackColor=&H00FFFFFF|16777215'
  'Form.Font.Name=Liberation Mono|Liberation Mono'
  'Form.Font.Size=12|12'
  'Form.Font.Bold=True|True'
  'Form.MousePointer=2|2'
  'Form.Icon=icon.png|(png 16x12)'
)
for row in "${rows[@]}"; do
  assignment=${row%|*}
  expect 0 "$vm" form set r.vmf "$assignment"
  read_back "${assignment%%=*}" "${row#*|}" "form set $assignment"
done

# A line break in a caption survives the file.
expect 0 "$vm" form set r.vmf 'Vellumark1.Caption=Two\nlines'
expect 0 "$vm" form get r.vmf Vellumark1.Caption
[ "$(cat out.txt)" = "$(printf 'Two\r\nlines')" ] || fail "the caption's line break did not survive the file"

# Every later save kept what the earlier ones wrote.
for row in "${rows[@]}"; do
  assignment=${row%|*}
  read_back "${assignment%%=*}" "${row#*|}" "after every save: $assignment"
done

# A rename is saved, and the label answers to its new name only.
expect 0 "$vm" form set r.vmf Alpha.Name=Omega
read_back Omega.Tag tagged "form set Name"
expect 2 "$vm" form get r.vmf Alpha.Tag
stderr_has Alpha

# The saved form is accepted by every command that reads it.
expect 0 "$vm" render r.vmf -o r.png
expect 0 "$vm" render r.vmf --design -o r-design.png
expect 0 "$vm" render r.vmf --control Vellumark1 -o r-label.png

# --- form set on a member of a control array ---------------------------------------------------

cat >array.vmf <<'EOF'
{"format": "vellumark-form", "version": 1, "controls": [
 {"type": "Vellumark", "extender": {"Name": "Item", "Index": 0}, "properties": {"Caption": "First"}},
 {"type": "Vellumark", "extender": {"Name": "Item", "Index": 1}, "properties": {"Caption": "Second"}}]}
EOF
expect 0 "$vm" form set array.vmf 'Item(1).Index=5' 'Item(5).Tag=moved'
expect 0 "$vm" form get array.vmf 'Item(5).Caption'
[ "$(cat out.txt)" = Second ] || fail "the member moved to index 5 reads \"$(cat out.txt)\""
expect 0 "$vm" form get array.vmf 'Item(5).Tag'
[ "$(cat out.txt)" = moved ] || fail "a value set on the moved member reads \"$(cat out.txt)\""
expect 0 "$vm" form list array.vmf
printf 'Item(0)\nItem(5)\n' >want.txt
cut -f2 out.txt | diff -u want.txt - >&2 || fail "form list after the index was saved"
expect 0 "$vm" render array.vmf -o array.png

finish
