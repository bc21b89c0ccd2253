#!/usr/bin/env bash
# render's system colours: the classic table unless --palette desktop asks for the palette.
source "$(dirname "$0")/cli.bash" palette_cli "$@"
command -v convert >/dev/null 2>&1 || { echo "SKIP: convert is not installed"; exit 0; }

# The colour of a background pixel of the picture, as rrggbb.
corner() { convert "$1" -format '%[hex:p{95,35}]' info: 2>/dev/null | cut -c1-6 | tr 'A-F' 'a-f'; }
label=(render --set Caption=x --size 100x40)

expect 0 "$vm" "${label[@]}" -o default.png
[ "$(corner default.png)" = c0c0c0 ] || fail "render without --palette: Button Face is $(corner default.png), not the classic c0c0c0"
expect 0 "$vm" "${label[@]}" --palette classic -o classic.png
cmp -s default.png classic.png || fail "--palette classic is not the default"
VELLUMARK_PALETTE=desktop expect 0 "$vm" "${label[@]}" -o environment.png
cmp -s default.png environment.png || fail "render follows VELLUMARK_PALETTE; it is classic unless --palette says otherwise"
expect 0 "$vm" "${label[@]}" --palette=desktop -o desktop.png
[ "$(corner desktop.png)" != c0c0c0 ] || fail "--palette desktop drew the classic Button Face"

expect 2 "$vm" "${label[@]}" --palette dark -o bad.png
stderr_has "--palette"
[ ! -e bad.png ] || fail "a bad --palette wrote a picture"

finish
