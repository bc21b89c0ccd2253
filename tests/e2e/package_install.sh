#!/usr/bin/env bash
# The installed library from a user's side: `cmake --install` into a fresh prefix, then
# examples/qt-app configured and built against that prefix alone, run offscreen, and its window's
# picture checked for the captions of its labels.
# Usage: bash package_install.sh path/to/vellumark (the build folder is $VM_BINARY_DIR)
set -u

BUILD="${VM_BINARY_DIR:?VM_BINARY_DIR names the build folder}"
SOURCE="${VM_SOURCE_DIR:?VM_SOURCE_DIR names the source folder}"
export QT_QPA_PLATFORM=offscreen
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
PREFIX="$WORK/prefix"
FAILURES=0

fail() {
    echo "FAIL: $*"
    FAILURES=$((FAILURES + 1))
}
die() {
    echo "FAIL: $*"
    exit 1
}
command -v convert >/dev/null || { echo "SKIP: convert (imagemagick) is not installed"; exit 0; }

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 \
    || die "cmake --install: $(cat "$WORK/install.log")"

# The library: versioned file, SONAME of the major version, the development link.
LIBDIR="$(dirname "$(find "$PREFIX" -name libvellumark.so.0.1.0 | head -n 1)")"
[ -f "$LIBDIR/libvellumark.so.0.1.0" ] || die "libvellumark.so.0.1.0 is not installed"
[ -L "$LIBDIR/libvellumark.so.0" ] && [ -L "$LIBDIR/libvellumark.so" ] \
    || fail "the links libvellumark.so.0 and libvellumark.so are missing"
soname="$(objdump -p "$LIBDIR/libvellumark.so.0.1.0" | awk '$1 == "SONAME" { print $2 }')"
[ "$soname" = libvellumark.so.0 ] || fail "SONAME is '$soname', expected libvellumark.so.0"
# Only vm::Label is the library's interface; the layers inside are not exported.
leaked="$(nm -DC --defined-only "$LIBDIR/libvellumark.so.0.1.0" | grep 'vm::' | grep -Ev 'vm::Label(::|$)' | head -n 3)"
[ -z "$leaked" ] || fail "exports more than vm::Label: $leaked"

# The headers: the public folder, nothing of src/.
headers="$(cd "$PREFIX" && find . -name '*.h' | sort)"
[ "$headers" = "./include/vellumark/label.h" ] || fail "installed headers: $headers"

# Nothing installed points back into the source or build tree.
grep -rlF -e "$SOURCE" -e "$BUILD" "$PREFIX" --include='*.cmake' --include='*.pc' \
    && fail "installed files name the source or build folder"

# pkg-config, from the prefix it was moved to.
if command -v pkg-config >/dev/null; then
    export PKG_CONFIG_PATH="$LIBDIR/pkgconfig"
    version="$(pkg-config --modversion vellumark)" || fail "pkg-config cannot read vellumark.pc"
    [ "$version" = 0.1.0 ] || fail "pkg-config version is '$version'"
    includedir="$(pkg-config --variable=includedir vellumark)"
    libdir="$(pkg-config --variable=libdir vellumark)"
    [ -f "$includedir/vellumark/label.h" ] || fail "pkg-config's includedir '$includedir' has no vellumark/label.h"
    [ -f "$libdir/libvellumark.so" ] || fail "pkg-config's libdir '$libdir' has no libvellumark.so"
    pkg-config --libs vellumark | grep -q -- '-lvellumark' || fail "pkg-config --libs has no -lvellumark"
fi

# The example, copied out so that no relative path can reach the source tree, built against
# the prefix alone, with warnings as errors (the public header must compile cleanly in a user's
# program).
cp -r "$SOURCE/examples/qt-app" "$WORK/app"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$WORK/app" -B "$WORK/app-build" "${generator[@]}" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$WORK/configure.log" 2>&1 \
    || die "configuring examples/qt-app: $(tail -n 30 "$WORK/configure.log")"
grep -q 'std=[a-z+]*20' "$WORK/app-build/compile_commands.json" \
    || fail "Vellumark::Vellumark does not carry C++20"
cmake --build "$WORK/app-build" -j "$(nproc)" >"$WORK/build.log" 2>&1 \
    || die "building examples/qt-app: $(tail -n 30 "$WORK/build.log")"
APP="$WORK/app-build/vellumark-qt-app"
needed="$(ldd "$APP" | awk '/libvellumark/ { print $3 }')"
[ "$needed" = "$LIBDIR/libvellumark.so.0" ] || fail "the example loads '$needed', not the installed library"

FONTCONFIG_FILE="$SOURCE/tests/fonts.conf" "$APP" --grab "$WORK/window.png" >"$WORK/app.log" 2>&1 \
    || die "vellumark-qt-app --grab: $(cat "$WORK/app.log")"
[ -s "$WORK/window.png" ] || die "the example wrote no picture"

# Each caption's colour (drawn without anti-aliasing, so exact) must cover a caption's worth of
# pixels: the title and the turning label in code, the note from the .ui form.
MIN_CAPTION_PIXELS=40
histogram="$(convert "$WORK/window.png" -format %c histogram:info:)"
pixels_of() { awk -v c="#$1" 'toupper($3) == toupper(c) { sub(":", "", $1); n += $1 } END { print n + 0 }' <<<"$histogram"; }
for entry in title:B00000 turning:0000B0 note:007000; do
    n="$(pixels_of "${entry#*:}")"
    [ "$n" -ge "$MIN_CAPTION_PIXELS" ] || fail "${entry%%:*}: $n pixels of #${entry#*:}, expected at least $MIN_CAPTION_PIXELS"
done

[ "$FAILURES" -eq 0 ] || exit 1
echo "package_install: ok"
