#!/usr/bin/env bash
# The program in a sticky folder that another user shares (as /tmp), with that user planting
# links, lock files and FIFOs: nothing is written through another user's link, nothing is made
# beside the file it leads to, and a lock file neither blocks for ever nor stays.
# "Another user" is nobody, by setpriv; the test runs as root and skips otherwise.
#   shared_folder.sh VELLUMARK
source "$(dirname "$0")/cli.bash" shared_folder "$@"

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: shared_folder acts as another user, which needs root"
  exit 0
fi
command -v setpriv >/dev/null 2>&1 || { echo "SKIP: setpriv (util-linux) is not installed"; exit 0; }
command -v flock >/dev/null 2>&1 || { echo "SKIP: flock (util-linux) is not installed"; exit 0; }

shared=$(mktemp -d /tmp/vm-shared-XXXXXX)
chmod 1777 "$shared"
trap 'rm -rf "$shared"; chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
other() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
other true || { echo "SKIP: setpriv cannot act as nobody here"; exit 0; }

label=(render --set Caption=Shared)
mkdir victims
printf 'root:x:0:0::/root:/bin/sh\n' > victims/passwd
cp victims/passwd passwd.before
victim_untouched() {
  cmp -s victims/passwd passwd.before || fail "$1: the victim's contents changed"
  [ "$(ls -A victims)" = passwd ] || fail "$1: files were made beside the victim: $(ls -A victims)"
}

# --- another user's link is not followed ------------------------------------------------------

other ln -s "$work/victims/passwd" "$shared/out.png"
expect 1 "$vm" "${label[@]}" -o "$shared/out.png"
stderr_has "$shared/out.png"
stderr_has "symbolic link"
stderr_has "nobody"
victim_untouched "render -o through another user's link"

other ln -s "$work/victims/passwd" "$shared/new.vmf"
expect 1 "$vm" form new "$shared/new.vmf" --force
stderr_has "$shared/new.vmf"
stderr_has "symbolic link"
victim_untouched "form new --force through another user's link"
[ -L "$shared/new.vmf" ] && [ -L "$shared/out.png" ] || fail "the planted links are gone"

# The user's own link in the same folder is followed as before.
ln -s "$work/mine.png" "$shared/mine.png"
expect 0 "$vm" "${label[@]}" -o "$shared/mine.png"
[ -s mine.png ] || fail "the user's own link was not followed"

# --- lock files -------------------------------------------------------------------------------

expect 0 "$vm" form new "$shared/f.vmf"
chmod 644 "$shared/f.vmf"
# Another user's lock, held for two seconds: the command says once that it waits, then does its work.
other flock "$shared/.f.vmf.lock" sleep 2 &
holder=$!
for _ in $(seq 50); do [ -e "$shared/.f.vmf.lock" ] && break; sleep 0.05; done
start=$(date +%s%N)
expect 0 "$vm" form set "$shared/f.vmf" Form.Caption=AfterTheWait
waited=$((($(date +%s%N) - start) / 1000000))
wait "$holder"
[ "$(grep -c "waiting for $shared/.f.vmf.lock" err.txt)" = 1 ] ||
  fail "the wait for another user's lock was not told once: $(cat err.txt)"
[ "$waited" -ge 1000 ] || fail "form set did not wait for the lock another user held (${waited} ms)"
expect 0 "$vm" form get "$shared/f.vmf" Form.Caption
[ "$(cat out.txt)" = AfterTheWait ] || fail "the update after the wait did not land: $(cat out.txt)"
[ ! -e "$shared/.f.vmf.lock" ] || fail "the lock file stayed after the command"

# A FIFO in the lock file's place is refused at once, not waited on for ever.
expect 0 "$vm" form new "$shared/g.vmf"
rm -f "$shared/.g.vmf.lock"  # one that an earlier command may have left
other mkfifo "$shared/.g.vmf.lock"
expect 1 timeout 20 "$vm" form set "$shared/g.vmf" Form.Caption=x
stderr_has "$shared/.g.vmf.lock"
stderr_has "FIFO"
[ -p "$shared/.g.vmf.lock" ] || fail "the planted FIFO is gone"

finish
