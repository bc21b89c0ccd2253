#!/usr/bin/env bash
# vellumark render from the outside: exit codes, messages and the PNG it writes.
# Usage: bash render_cli.sh path/to/vellumark
set -u

VM="${1:?usage: render_cli.sh path/to/vellumark}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FAILURES=0

fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}

# run NAME ARGS...: runs the program, keeps its exit code in RC and its standard error in ERR.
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

# png_info FILE: prints "width height alpha0 alpha255" (counts of see-through and opaque
# pixels), decoding the PNG with the standard library only.
png_info() {
    python3 - "$1" <<'EOF'
import struct, sys, zlib

def decode(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit('not a PNG')
    pos, idat, palette, trns = 8, b'', None, None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = body
        elif kind == b'tRNS':
            trns = body
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    if depth != 8 or interlace != 0:
        raise SystemExit('unsupported PNG: depth %d interlace %d' % (depth, interlace))
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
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
        rows.append(line)
        prev = line
    alpha = []
    for line in rows:
        for x in range(w):
            if ctype == 6:
                alpha.append(line[x * 4 + 3])
            elif ctype == 4:
                alpha.append(line[x * 2 + 1])
            elif ctype == 3 and trns is not None and line[x] < len(trns):
                alpha.append(trns[line[x]])
            else:
                alpha.append(255)
    return w, h, alpha

w, h, alpha = decode(sys.argv[1])
print(w, h, alpha.count(0), alpha.count(255))
EOF
}

# --- help -----------------------------------------------------------------------------------
run help render --help
expect_rc "render --help" 0 && grep -q "Usage: vellumark render" "$WORK/help.out" ||
    fail "render --help: no usage text on standard output"
run mainhelp --help
expect_rc "--help" 0 && grep -q "render" "$WORK/mainhelp.out" || fail "--help: the render command is not listed"

# --- a good call ----------------------------------------------------------------------------
run good render --set 'Caption=Hello' --set ForeColor=0 --set 'BackColor=&HFFFFFF' --size 80x30 -o "$WORK/good.png"
if expect_rc "good call" 0; then
    if [ ! -s "$WORK/good.png" ]; then
        fail "good call: no PNG written"
    else
        read -r w h see opaque < <(png_info "$WORK/good.png") || fail "good call: the PNG does not decode"
        [ "${w:-0}x${h:-0}" = "80x30" ] || fail "good call: picture is ${w:-?}x${h:-?}, expected 80x30 (--size)"
        [ "${see:-1}" -eq 0 ] || fail "good call: an opaque label has $see see-through pixels"
    fi
fi

# Line breaks: "\n" in a caption is a second line, the auto-sized picture twice as high.
run one render --set 'Caption=Ab' --set AutoSize=True -o "$WORK/one.png"
run two render --set 'Caption=Ab\nAb' --set AutoSize=True -o "$WORK/two.png"
if [ -s "$WORK/one.png" ] && [ -s "$WORK/two.png" ]; then
    read -r w1 h1 _ _ < <(png_info "$WORK/one.png")
    read -r w2 h2 _ _ < <(png_info "$WORK/two.png")
    [ "$w1" = "$w2" ] && [ "$h2" -eq $((2 * h1)) ] ||
        fail "two lines: ${w2}x${h2}, expected ${w1}x$((2 * h1)) (one line is ${w1}x${h1})"
else
    fail "auto-sized renders wrote no PNG"
fi

# --- transparency ---------------------------------------------------------------------------
for style in 0 'Transparent Background' 2 'Transparent Text'; do
    rm -f "$WORK/clear.png"
    run clear render --set 'Caption=See through' --set "BackStyle=$style" -o "$WORK/clear.png"
    if expect_rc "BackStyle=$style" 0 && [ -s "$WORK/clear.png" ]; then
        read -r _ _ see opaque < <(png_info "$WORK/clear.png")
        [ "${see:-0}" -gt 0 ] || fail "BackStyle=$style: no pixel with alpha 0 in the PNG"
        [ "${opaque:-0}" -gt 0 ] || fail "BackStyle=$style: no opaque pixel in the PNG"
    else
        fail "BackStyle=$style: no PNG written"
    fi
done

# --- usage errors ---------------------------------------------------------------------------
check_usage_error() {
    local name="$1" must_name="$2"
    shift 2
    rm -f "$WORK/bad.png"
    run bad render "$@" -o "$WORK/bad.png"
    expect_rc "$name" 2
    [ -n "$ERR" ] || fail "$name: no message on standard error"
    grep -q -- "$must_name" <<<"$ERR" || fail "$name: the message does not name $must_name: $ERR"
    [ ! -e "$WORK/bad.png" ] || fail "$name: a PNG was written anyway"
}

check_usage_error "unknown property" "Bogus" --set Bogus=1
check_usage_error "unknown font attribute" "Font.Bogus" --set Font.Bogus=1
check_usage_error "not a number" "ShadowX" --set ShadowX=abc
check_usage_error "not an enumeration member" "BackStyle" --set BackStyle=Sideways
check_usage_error "not a boolean" "AutoSize" --set AutoSize=maybe
check_usage_error "out of range" "ShadowX" --set ShadowX=99999999999
check_usage_error "overflowing shadow" "ShadowX" --set 'Caption=x' --set ShadowX=2147483647
check_usage_error "unknown option" "--bogus" --bogus

rm -f "$WORK/none.png"
run noout render --set Caption=x
expect_rc "no -o" 2
[ -n "$ERR" ] || fail "no -o: no message on standard error"

# --- a failing job --------------------------------------------------------------------------
run unwritable render --set Caption=x -o "$WORK/no/such/dir/out.png"
expect_rc "unwritable output" 1
grep -q "no/such/dir" <<<"$ERR" || fail "unwritable output: the message does not name the file: $ERR"

# --- a picture past the form's picture budget ------------------------------------------------
# A small PNG whose header declares 16384 x 16384 pixels (more than the 64 Mi pixels all the
# pictures of a form may hold) is refused before it is decoded: a failed job, not a usage error.
python3 - "$WORK/bomb.png" <<'EOF'
import struct, sys, zlib
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
side = 16384
data = zlib.compress((b'\0' * (side + 1)) * 16, 9)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 0, 0, 0, 0)) +
                              chunk(b'IDAT', data) + chunk(b'IEND', b''))
EOF
for pointer in 0 99; do
    run "bomb$pointer" render --set MousePointer=$pointer --set "MouseIcon=$WORK/bomb.png" -o "$WORK/bomb$pointer.png"
    expect_rc "MouseIcon bomb, MousePointer $pointer" 1
    { grep -q "error 7" <<<"$ERR" && grep -q "bomb.png" <<<"$ERR" && grep -q "16384 x 16384" <<<"$ERR"; } ||
        fail "MouseIcon bomb, MousePointer $pointer: the message names neither error 7, the file nor its size: $ERR"
    [ ! -e "$WORK/bomb$pointer.png" ] || fail "MouseIcon bomb, MousePointer $pointer: a picture was written"
done

# --- the version ----------------------------------------------------------------------------
# What --version prints comes from project() in the top-level CMakeLists.txt.
if [ -n "${VM_SOURCE_DIR:-}" ]; then
    want="$(sed -n 's/^project(Vellumark VERSION \([0-9.]*\).*/\1/p' "$VM_SOURCE_DIR/CMakeLists.txt")"
    [ -n "$want" ] || fail "version: no project(Vellumark VERSION ...) in $VM_SOURCE_DIR/CMakeLists.txt"
    run version --version
    expect_rc "--version" 0 && { [ "$(cat "$WORK/version.out")" = "vellumark $want" ] ||
        fail "--version: printed '$(cat "$WORK/version.out")', expected 'vellumark $want'"; }
fi

if [ "$FAILURES" -ne 0 ]; then
    echo "render_cli: $FAILURES check(s) failed"
    exit 1
fi
echo "render_cli: all checks passed"
