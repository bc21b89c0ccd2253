# Shared helpers of the command-line tests: a private working folder, commands run with their
# exit code checked, failures counted and summed up at the end. Sourced with the test's name:
#   source cli.bash NAME VELLUMARK
set -uo pipefail
cli_name=$1
vm=${2:?usage: $cli_name.sh VELLUMARK}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect CODE CMD...: runs the command, keeps its output in out.txt and err.txt.
expect() {
  local want=$1
  shift
  "$@" >out.txt 2>err.txt
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "exit $got, not $want: $*"
    sed 's/^/  | /' err.txt >&2
  fi
}

# stderr_has TEXT: the last command's message names TEXT.
stderr_has() {
  grep -qF -- "$1" err.txt || fail "the message does not name \"$1\": $(cat err.txt)"
}

# Ends the test: exit 1 when a check failed.
finish() {
  if [ "$failures" != 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$cli_name: all passed"
}
