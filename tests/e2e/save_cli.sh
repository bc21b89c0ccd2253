#!/usr/bin/env bash
# Every file the program writes, end to end: pictures in the format their name asks for, write
# failures that fail the command and keep the old file, refused device nodes, concurrent form
# edits that all land, and temporaries of killed saves that the next save removes.
#   save_cli.sh VELLUMARK
source "$(dirname "$0")/cli.bash" save_cli "$@"

# magic FILE: the first four bytes in hex.
magic() { od -An -tx1 -N4 "$1" | tr -d ' \n'; }
no_temporaries() {
  local left
  left=$(ls -A | grep '\.tmp$')
  [ -z "$left" ] || fail "$1: temporary files were left: $left"
}

label=(render --set Caption=Saved --set 'BackColor=&H0000FFFF')

# --- picture formats --------------------------------------------------------------------------

expect 0 "$vm" "${label[@]}" -o x.png
[ "$(magic x.png)" = 89504e47 ] || fail ".png is not PNG: $(magic x.png)"
expect 0 "$vm" "${label[@]}" -o x.jpg
[ "$(magic x.jpg | cut -c1-6)" = ffd8ff ] || fail ".jpg is not JPEG: $(magic x.jpg)"
expect 0 "$vm" "${label[@]}" -o X.JPEG
[ "$(magic X.JPEG | cut -c1-6)" = ffd8ff ] || fail ".JPEG is not JPEG: $(magic X.JPEG)"
expect 0 "$vm" "${label[@]}" -o x.bmp
[ "$(magic x.bmp | cut -c1-4)" = 424d ] || fail ".bmp is not BMP: $(magic x.bmp)"

expect 2 "$vm" "${label[@]}" -o x.gif
stderr_has ".gif"
stderr_has ".png, .jpg, .jpeg, .bmp"
[ ! -e x.gif ] || fail "a refused .gif was written"

# A transparent label has see-through pixels, which BMP and JPEG cannot keep.
expect 1 "$vm" render --set Caption=Clear --set BackStyle=0 -o clear.bmp
stderr_has "see-through"
[ ! -e clear.bmp ] || fail "a refused BMP was written"
expect 0 "$vm" render --set Caption=Clear --set BackStyle=0 -o clear.png

# Standard output.
expect 0 "$vm" "${label[@]}" -o -
[ "$(magic out.txt)" = 89504e47 ] || fail "-o - wrote no PNG to standard output: $(magic out.txt)"
[ ! -e ./- ] || fail "-o - made a file named -"

# --- writes that fail -------------------------------------------------------------------------

expect 1 "$vm" "${label[@]}" -o /dev/full
stderr_has "/dev/full"
stderr_has "character device"
if [ -w /dev/full ]; then
  expect 1 bash -c 'exec "$@" -o - >/dev/full' _ "$vm" "${label[@]}"
  stderr_has "No space left on device"
fi

# The file-size limit stops the write half-way: the command fails and the good picture stays.
cp x.png good.png
expect 1 bash -c 'ulimit -f 1; exec "$@"' _ "$vm" render --set Caption=Big --set 'BackColor=&H00FF8000' \
  --set 'Font.Size=72' --size 1600x1200 -o x.png
stderr_has "x.png"
stderr_has "File too large"
cmp -s x.png good.png || fail "a render beyond the file-size limit changed the old picture"
no_temporaries "a render beyond the file-size limit"

# --- what a save replaces ---------------------------------------------------------------------

mkfifo fifo
ln -s fifo link-to-fifo
for target in fifo link-to-fifo; do
  expect 1 "$vm" form new "$target" --force
  stderr_has "$target"
  stderr_has "FIFO"
  expect 1 "$vm" "${label[@]}" -o "$target"
  stderr_has "FIFO"
done
[ -p fifo ] || fail "the FIFO is no longer a FIFO"
[ -L link-to-fifo ] || fail "the link to the FIFO is no longer a link"

# --- concurrent edits -------------------------------------------------------------------------

expect 0 "$vm" form new f.vmf
expect 0 "$vm" form add f.vmf
for i in $(seq 20); do
  "$vm" form set f.vmf "Vellumark1.Tag=tag$i" 2>>err.txt &
  a=$!
  "$vm" form set f.vmf "Form.Caption=caption$i" 2>>err.txt &
  b=$!
  wait "$a" || fail "form set Tag (pair $i) failed"
  wait "$b" || fail "form set Caption (pair $i) failed"
  tag=$("$vm" form get f.vmf Vellumark1.Tag 2>/dev/null)
  caption=$("$vm" form get f.vmf Form.Caption 2>/dev/null)
  [ "$tag" = "tag$i" ] && [ "$caption" = "caption$i" ] ||
    fail "pair $i: one update was lost (Tag \"$tag\", Caption \"$caption\")"
done
[ ! -e .f.vmf.lock ] || fail "the lock file stayed after the commands ended"
no_temporaries "concurrent edits"

# --- lock files and links that a save must not break --------------------------------------------

# A FIFO where the lock file goes is refused at once; before, the command waited on it for ever.
expect 0 "$vm" form new h.vmf
rm -f .h.vmf.lock  # one that an earlier command may have left
mkfifo .h.vmf.lock
expect 1 timeout 20 "$vm" form set h.vmf Form.Caption=x
stderr_has ".h.vmf.lock"
stderr_has "FIFO"
rm .h.vmf.lock

# A lock held while the command starts: it says once that it waits, and goes on when it is let go.
if command -v flock >/dev/null 2>&1; then
  flock .h.vmf.lock sleep 1 &
  holder=$!
  for _ in $(seq 50); do [ -e .h.vmf.lock ] && break; sleep 0.05; done
  expect 0 "$vm" form set h.vmf Form.Caption=waited
  wait "$holder"
  [ "$(grep -c "waiting for ./.h.vmf.lock" err.txt)" = 1 ] || fail "the wait for the lock was not told once: $(cat err.txt)"
  [ ! -e .h.vmf.lock ] || fail "the lock file stayed after the command"
fi

# A form with two names (hard links) is refused whole: a new file would part the names.
ln h.vmf h-too.vmf
cp h.vmf h.before
expect 1 "$vm" form set h.vmf Form.Caption=parted
stderr_has "h.vmf"
stderr_has "2 hard links"
cmp -s h.vmf h.before && [ h.vmf -ef h-too.vmf ] || fail "a refused save changed the form or parted its names"
rm h-too.vmf

# --- a save that is killed --------------------------------------------------------------------

# A large form makes the write long enough to be caught in the act.
expect 0 "$vm" render --set Caption=Large --size 2500x2500 -o large.bmp
expect 0 "$vm" form new k.vmf
expect 0 "$vm" form add k.vmf
expect 0 "$vm" form set k.vmf Vellumark1.MouseIcon=large.bmp
cp k.vmf k.before
caught=""
for attempt in $(seq 20); do
  "$vm" form set k.vmf "Form.Caption=killed$attempt" 2>/dev/null &
  pid=$!
  while kill -0 "$pid" 2>/dev/null && ! compgen -G '.k.vmf.*.tmp' >/dev/null; do :; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  caught=$(compgen -G '.k.vmf.*.tmp')
  [ -n "$caught" ] && break
  cp k.before k.vmf
done
if [ -z "$caught" ]; then
  fail "no save was killed while it wrote (20 attempts)"
else
  cmp -s k.vmf k.before || fail "a save killed before its rename changed the form"
  expect 0 "$vm" form set k.vmf Form.Caption=after
  [ ! -e "$caught" ] || fail "the killed save's temporary $caught is still there after the next save"
  expect 0 "$vm" form get k.vmf Form.Caption
  [ "$(cat out.txt)" = after ] || fail "the save after the killed one did not land: $(cat out.txt)"
fi
no_temporaries "after a killed save"

# --- standard output ---------------------------------------------------------------------------

# Text on standard output is checked like a file: a full device fails the command.
expect 0 "$vm" form new out.vmf
expect 0 "$vm" form add out.vmf
for cmd in "--version" "--help" "typelib" "typelib --json" "form list out.vmf" "form get out.vmf Form.Caption"; do
  # shellcheck disable=SC2086
  "$vm" $cmd >/dev/full 2>err.txt
  rc=$?
  [ "$rc" = 1 ] || fail "$cmd >/dev/full: exit $rc, not 1"
  stderr_has "No space left on device"
done

# A command that saves and prints prints first: a result that cannot be printed saves nothing,
# so that a script may run the command again; a command that prints nothing saves and succeeds.
# CMD|EXIT: with standard output on a full device, exit status EXIT, and the file is changed
# exactly when the command succeeded.
for row in "form new out.vmf --force --caption Full|0" "form set out.vmf Form.Caption=Set|0" \
  "form add out.vmf --name Once|1" "form add out.vmf|1"; do
  cmd=${row%|*}
  cp out.vmf before.vmf
  # shellcheck disable=SC2086
  "$vm" $cmd >/dev/full 2>err.txt
  rc=$?
  [ "$rc" = "${row#*|}" ] || fail "$cmd >/dev/full: exit $rc, not ${row#*|}"
  if [ "$rc" = 0 ]; then
    cmp -s out.vmf before.vmf && fail "$cmd >/dev/full succeeded and saved nothing"
  else
    cmp -s out.vmf before.vmf || fail "$cmd >/dev/full failed and changed the form"
    stderr_has "No space left on device"
    stderr_has "not saved"
  fi
done
# Run again where it can print, the add lands once.
expect 0 "$vm" form add out.vmf --name Once
expect 0 "$vm" form list out.vmf
[ "$(cut -f2 out.txt)" = Once ] || fail "after the failed adds and the retry: $(cat out.txt)"

# A closed pipe: the name is not taken, nothing is saved.
cp out.vmf before.vmf
python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(0 if subprocess.call(sys.argv[1:], stdout=w, stderr=subprocess.DEVNULL) != 0 else 1)' \
  "$vm" form add out.vmf --name Piped || fail "form add into a closed pipe succeeded"
cmp -s out.vmf before.vmf || fail "form add into a closed pipe changed the form"

# A save that fails after the name went out fails the command and says the label was not added
# (both outputs go through a pipe, which the file-size limit does not stop).
bash -c 'ulimit -f 0; exec "$0" form add out.vmf --name Later 2>&1' "$vm" | cat >err.txt
[ "${PIPESTATUS[0]}" = 1 ] || fail "form add over a save that fails: exit ${PIPESTATUS[0]}, not 1"
stderr_has "out.vmf"
stderr_has "File too large"
stderr_has "Later was not added"
cmp -s out.vmf before.vmf || fail "a failed save changed the form"
no_temporaries "a failed add"

finish
