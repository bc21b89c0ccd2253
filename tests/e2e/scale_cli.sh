#!/usr/bin/env bash
# vellumark render --scale and page --scale from the outside: pictures at F times the size,
# drawn at that resolution, the bounds of F, and the picture limits counted in device pixels.
# Usage: bash scale_cli.sh path/to/vellumark
set -u

VM="${1:?usage: scale_cli.sh path/to/vellumark}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
SHOWCASE="${VM_SOURCE_DIR:-$(dirname "$0")/../..}/examples/showcase.vmf"

fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}

run() {
    local name="$1"
    shift
    "$VM" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
    RC=$?
    ERR="$(grep -v '^QStandardPaths:' "$WORK/$name.err")"
}

expect_rc() {
    local name="$1" want="$2"
    if [ "$RC" -ne "$want" ]; then
        fail "$name: exit $RC, expected $want; stderr: $ERR"
        return 1
    fi
}

# png_info FILE [INK]: prints "width height rows columns": the picture's size and how many
# distinct rows and columns its pixels of colour INK (rrggbb) make. Standard library only.
png_info() {
    python3 - "$@" <<'EOF'
import struct, sys, zlib

def decode(path):
    data = open(path, 'rb').read()
    pos, idat = 8, b''
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
    if depth != 8 or interlace != 0 or ctype not in (2, 6):
        raise SystemExit('unsupported PNG')
    channels = 4 if ctype == 6 else 3
    raw = zlib.decompress(idat)
    stride = w * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = prev[x]
            c = prev[x - channels] if x >= channels else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([bytes(line[x * channels:x * channels + 3]).hex() for x in range(w)])
        prev = line
    return w, h, rows

w, h, rows = decode(sys.argv[1])
ink = sys.argv[2] if len(sys.argv) > 2 else '000000'
flags = [tuple(p == ink for p in row) for row in rows]
print(w, h, len(set(flags)), len(set(zip(*flags))))
EOF
}

LABEL=(--set "Caption=Hamburgefonstiv" --set "Font.Name=Liberation Sans" --set "Font.Size=12"
       --set BorderStyle=1 --set ForeColor=192 --size 160x40)

# --- help -----------------------------------------------------------------------------------
run rhelp render --help
grep -q -- "--scale F" "$WORK/rhelp.out" || fail "render --help does not describe --scale"
run phelp page --help
grep -q -- "--scale F" "$WORK/phelp.out" || fail "page --help does not describe --scale"

# --- a label at 1, 1.5 and 2 ------------------------------------------------------------------
run one render "${LABEL[@]}" -o "$WORK/one.png"
expect_rc "render at 1" 0
run twice render "${LABEL[@]}" --scale 2 -o "$WORK/twice.png"
expect_rc "render --scale 2" 0
run half render "${LABEL[@]}" --scale=1.5 -o "$WORK/half.png"
expect_rc "render --scale=1.5" 0
read -r w1 h1 rows1 cols1 <<<"$(png_info "$WORK/one.png" c00000)"
read -r w2 h2 rows2 cols2 <<<"$(png_info "$WORK/twice.png" c00000)"
read -r w3 h3 _ _ <<<"$(png_info "$WORK/half.png" c00000)"
[ "$w1 $h1" = "160 40" ] || fail "render at 1: $w1 x $h1, expected 160 x 40"
[ "$w2 $h2" = "320 80" ] || fail "render --scale 2: $w2 x $h2, expected 320 x 80"
[ "$w3 $h3" = "240 60" ] || fail "render --scale 1.5: $w3 x $h3, expected 240 x 60"
# Doubling the 1x picture would give its rows and columns again, no more.
[ "$rows2" -gt "$rows1" ] || fail "render --scale 2: $rows2 distinct rows of ink, no more than the $rows1 at 1"
[ "$cols2" -gt "$cols1" ] || fail "render --scale 2: $cols2 distinct columns of ink, no more than the $cols1 at 1"

# A form: the whole of it at twice the size.
run form1 render "$SHOWCASE" -o "$WORK/form1.png"
run form2 render "$SHOWCASE" --scale 2 -o "$WORK/form2.png"
expect_rc "render FORM --scale 2" 0
read -r fw1 fh1 _ _ <<<"$(png_info "$WORK/form1.png")"
read -r fw2 fh2 _ _ <<<"$(png_info "$WORK/form2.png")"
[ "$((fw1 * 2)) $((fh1 * 2))" = "$fw2 $fh2" ] || fail "render FORM --scale 2: $fw2 x $fh2 from $fw1 x $fh1"

# The user's own scale factor does not change render's pictures.
QT_SCALE_FACTOR=3 run env render "${LABEL[@]}" -o "$WORK/env.png"
cmp -s "$WORK/env.png" "$WORK/one.png" || fail "render under QT_SCALE_FACTOR=3 differs from render at 1"

# --- the dialog ---------------------------------------------------------------------------------
run page1 page "$SHOWCASE" Title --tab 1 -o "$WORK/page1.png"
expect_rc "page at 1" 0
run page2 page "$SHOWCASE" Title --tab 1 --scale 2 -o "$WORK/page2.png"
expect_rc "page --scale 2" 0
read -r pw1 ph1 _ _ <<<"$(png_info "$WORK/page1.png")"
read -r pw2 ph2 _ _ <<<"$(png_info "$WORK/page2.png")"
[ "$((pw1 * 2)) $((ph1 * 2))" = "$pw2 $ph2" ] || fail "page --scale 2: $pw2 x $ph2 from $pw1 x $ph1"
run pagelive page "$SHOWCASE" Title --scale 2
expect_rc "page --scale without -o" 2

# --- bounds -------------------------------------------------------------------------------------
for bad in 0.5 0 4.01 5 abc 1,5 1. .5 -2 ""; do
    run bad render --set Caption=x --scale "$bad" -o "$WORK/bad.png"
    expect_rc "render --scale '$bad'" 2 && { grep -q "from 1 to 4" <<<"$ERR" ||
        fail "render --scale '$bad': the message does not give the bounds: $ERR"; }
    [ -e "$WORK/bad.png" ] && fail "render --scale '$bad' wrote a picture"
done
run four render --set Caption=x --size 100x20 --scale 4 -o "$WORK/four.png"
expect_rc "render --scale 4" 0
# The picture limits count device pixels: a label within them at 1 is past them at 4.
run big render --set Caption=x --size 8192x20 --scale 4 -o "$WORK/big.png"
expect_rc "render past the picture limit" 1 && { grep -q "error 7" <<<"$ERR" ||
    fail "render past the picture limit: not out of memory: $ERR"; }
[ -e "$WORK/big.png" ] && fail "render past the picture limit wrote a picture"

if [ "$FAILURES" -ne 0 ]; then
    echo "scale_cli: $FAILURES check(s) failed"
    exit 1
fi
echo "scale_cli: all checks passed"
