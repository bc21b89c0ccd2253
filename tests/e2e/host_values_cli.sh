#!/usr/bin/env bash
# The host's own values end to end: a name, an index, a position or a size that a form file
# cannot hold is refused by every command that sets it, and one a file holds past the bounds
# loads with a warning and is never saved over unless it is set.
#   host_values_cli.sh VELLUMARK
source "$(dirname "$0")/cli.bash" host_values_cli "$@"

# readable FILE: a later command still reads the file.
readable() {
  expect 0 "$vm" form list "$1"
}

# --- a name or an index the file cannot hold is refused ----------------------------------------
# A value `form set` cannot set is a mistake in the command line (exit 2), and nothing is saved.

cat >array.vmf <<'JSON'
{"format": "vellumark-form", "version": 1, "controls": [
  {"type": "Vellumark", "extender": {"Name": "Arr", "Index": 0}},
  {"type": "Vellumark", "extender": {"Name": "Arr", "Index": 1}},
  {"type": "Vellumark", "extender": {"Name": "Single"}}]}
JSON
cp array.vmf before.vmf
for value in abc -3 -1 32768 1.5 0; do
  expect 2 "$vm" form set array.vmf "Arr(1).Index=$value"
  stderr_has "Index"
  cmp -s array.vmf before.vmf || fail "Arr(1).Index=$value changed the file"
done
for value in 9bad '' 'two words' Arr "$(printf 'n%.0s' {1..41})"; do
  expect 2 "$vm" form set array.vmf "Single.Name=$value"
  cmp -s array.vmf before.vmf || fail "Single.Name=$value changed the file"
done
readable array.vmf
expect 0 "$vm" form set array.vmf 'Arr(1).Index=32767'
expect 0 "$vm" form get array.vmf 'Arr(32767).Index'
[ "$(cat out.txt)" = 32767 ] || fail "Index 32767 reads back as $(cat out.txt)"
readable array.vmf

# --- values past the bounds in a file ----------------------------------------------------------

expect 0 "$vm" form new wide.vmf --size 300x200
expect 0 "$vm" form add wide.vmf Vellumark --name A
sed -e 's/"Width": 300/"Width": 8193/' -e 's/"Width": 1815/"Width": 122895/' -e 's/"Left": 120/"Left": -12288000/' \
  wide.vmf >edited.vmf && mv edited.vmf wide.vmf
grep -q '"Width": 8193' wide.vmf && grep -q '"Width": 122895' wide.vmf && grep -q '"Left": -12288000' wide.vmf ||
  fail "the hand edit did not take: $(cat wide.vmf)"
cp wide.vmf wide.orig

# It loads, naming each value on standard error.
expect 0 "$vm" form get wide.vmf A.Caption
[ "$(cat out.txt)" = A ] || fail "form get printed $(cat out.txt)"
stderr_has "warning: wide.vmf: Form.Width 8193"
stderr_has "A.Width 122895"
stderr_has "A.Left -12288000"
expect 0 "$vm" render wide.vmf -o wide.png
stderr_has "Form.Width 8193"

# An unrelated change is not saved over them.
expect 1 "$vm" form set wide.vmf A.Caption=Changed
stderr_has "error 380"
stderr_has "Form.Width 8193"
cmp -s wide.vmf wide.orig || fail "a refused save changed the file"
expect 1 "$vm" form add wide.vmf
cmp -s wide.vmf wide.orig || fail "form add saved over the values"

# Setting them is what saves the form.
expect 1 "$vm" form set wide.vmf Form.Width=400
stderr_has "A.Width 122895"
cmp -s wide.vmf wide.orig || fail "a save with values still untaken changed the file"
expect 0 "$vm" form set wide.vmf Form.Width=400 A.Width=1500 A.Left=150 A.Caption=Changed
expect 0 "$vm" form get wide.vmf A.Caption
grep -q warning err.txt && fail "the saved form still warns: $(cat err.txt)"
[ "$(cat out.txt)" = Changed ] || fail "the caption was not saved"
expect 0 "$vm" form list wide.vmf
printf 'Vellumark\tA\t150\t120\t1500\t495\n' >want.txt
diff -u want.txt out.txt >&2 || fail "form list after the fix"
expect 0 "$vm" form get wide.vmf Form.Width
[ "$(cat out.txt)" = 400 ] || fail "Form.Width reads back as $(cat out.txt)"

finish
