# Shared helpers of the end-to-end tests: a private X server, a screenshot, pixel reads.
# Sourced by the tests; $1 of the test is the vellumark program.

fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || { echo "SKIP: $1 is not installed"; exit 0; }; }

# Starts Xvfb on a free display and exports DISPLAY; stops it when the test exits. $1: the
# screen, WxHxDEPTH (800x600x24 when not given).
# Tests of other checkouts may look for a free display at the same moment: the display is
# ours only once its lock file holds our server's process id. A server that lost the race
# ends at once, and the next number is tried; the one answering is the other test's.
start_x() {
  need Xvfb; need xdotool; need import; need convert
  local n screen=${1:-800x600x24}
  display_is_ours() { [ "$(tr -d ' \n' 2>/dev/null < "/tmp/.X$n-lock")" = "$XVFB_PID" ]; }
  for n in $(seq 70 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # Without -noreset the server resets whenever its last client goes, and a program that
    # connects meanwhile (the next one a test starts) is refused.
    Xvfb ":$n" -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 100); do
      kill -0 "$XVFB_PID" 2>/dev/null || break
      display_is_ours && xdotool getmouselocation >/dev/null 2>&1 && break
      sleep 0.05
    done
    if ! display_is_ours; then
      kill "$XVFB_PID" 2>/dev/null
      wait "$XVFB_PID" 2>/dev/null
      XVFB_PID=
      continue
    fi
    xdotool getmouselocation >/dev/null 2>&1 || fail "Xvfb did not start on :$n"
    unset QT_QPA_PLATFORM
    # The user's data and settings folders are the test's own: untitled work a killed designer
    # left there is not offered to the next test's designer, nor its recent forms listed.
    DATA_HOME=$(mktemp -d) || fail "no data folder"
    export XDG_DATA_HOME=$DATA_HOME
    export XDG_CONFIG_HOME=$DATA_HOME/config
    # The classic system colours, so that pixels do not depend on the desktop's theme.
    export VELLUMARK_PALETTE=classic
    return 0
  done
  fail "no free X display"
}

cleanup() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  [ -n "${WORK:-}" ] && rm -rf "$WORK"
  [ -n "${DATA_HOME:-}" ] && rm -rf "$DATA_HOME"
  wait 2>/dev/null
}

# Waits (bounded) until a command succeeds.
wait_for() {
  local tries=$1; shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The window id of a top-level window whose title is $1.
window_of() { xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }

shot() { import -window root "$1" 2>/dev/null; }
# The colour of one pixel of a screenshot as rrggbb.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: 2>/dev/null | cut -c1-6 | tr 'A-F' 'a-f'; }
# Whether two screenshots differ inside a rectangle (x y w h).
region_differs() {
  local a b
  a=$(convert "$1" -crop "$5x$6+$3+$4" +repage -format '%#' info:)
  b=$(convert "$2" -crop "$5x$6+$3+$4" +repage -format '%#' info:)
  [ "$a" != "$b" ]
}
has_window() { [ -n "$(window_of "$1")" ]; }

# Waits until the window is mapped and its place no longer changes, then sets X and Y to its
# client area's position on the screen.
settle_window() {
  local last="" now
  for _ in $(seq 50); do
    now=$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(X|Y)=' | tr '\n' ' ')
    [ -n "$now" ] && [ "$now" = "$last" ] && break
    last=$now
    sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$1")"
  sleep 0.3
}
