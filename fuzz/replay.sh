#!/usr/bin/env bash
# Runs every saved regression input of a fuzz target through it once.
#   replay.sh FUZZER DIR
# Exits 77 (skipped) when the fuzzer has not been built, 0 when every input passes (or there is
# none), and the fuzzer's status when one fails.
set -euo pipefail
fuzzer=$1
dir=$2
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$fuzzer" ]; then
  echo "The fuzzer $fuzzer is not built (make fuzz-build builds it); skipped."
  exit 77
fi
shopt -s nullglob
inputs=("$dir"/*)
if [ ${#inputs[@]} = 0 ]; then
  echo "No regression inputs in $dir."
  exit 0
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-$here/tests/fonts.conf}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}
# With files for arguments libFuzzer runs each once and stops at the first that fails.
"$fuzzer" -error_exitcode=1 -timeout=10 -rss_limit_mb=2048 "${inputs[@]}"
echo "$(basename "$fuzzer"): ${#inputs[@]} regression inputs pass"
