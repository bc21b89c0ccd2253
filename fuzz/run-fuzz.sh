#!/usr/bin/env bash
# Runs one fuzz target for a while, seeded with fuzz/seeds/<target>/ (and the example forms for
# the form-file targets), with fuzz/<target>.dict where there is one.
#   run-fuzz.sh FUZZER SECONDS [CORPUS]
# The target is the fuzzer's name without "_fuzz". Exits 77 (skipped) when the fuzzer has not
# been built, 0 when it found nothing, and the fuzzer's status on a finding. Without CORPUS the
# corpus lives in a temporary folder. Findings (crash-*, leak-*, timeout-*, oom-*) land in
# FUZZ_ARTIFACTS (a folder, default the current one); FUZZ_OPTIONS adds libFuzzer options
# (e.g. -runs=N to stop after N inputs).
set -euo pipefail
fuzzer=$1
seconds=${2:-60}
corpus=${3:-}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$fuzzer" ]; then
  echo "The fuzzer $fuzzer is not built (make fuzz-build builds it); skipped."
  exit 77
fi
target=$(basename "$fuzzer")
target=${target%_fuzz}

cleanup=()
trap 'rm -rf "${cleanup[@]}"' EXIT
seeds=$(mktemp -d)
cleanup+=("$seeds")
if [ -z "$corpus" ]; then
  corpus=$(mktemp -d)
  cleanup+=("$corpus")
fi
mkdir -p "$corpus"
artifacts=${FUZZ_ARTIFACTS:-.}
mkdir -p "$artifacts"
log=$(mktemp)
cleanup+=("$log")
cp "$here/fuzz/seeds/$target"/* "$seeds"/ 2>/dev/null || true
dict=$here/fuzz/$target.dict
case $target in
  formfile|formparse|paste)
    cp "$here"/examples/*.vmf "$seeds"/ 2>/dev/null || true
    dict=$here/fuzz/formfile.dict ;;
esac
options=(-max_total_time="$seconds" -error_exitcode=1 -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
         -artifact_prefix="$artifacts/")
[ -f "$dict" ] && options+=(-dict="$dict")
# shellcheck disable=SC2206 # FUZZ_OPTIONS is a list of options
options+=(${FUZZ_OPTIONS:-})

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-$here/tests/fonts.conf}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}

status=0
"$fuzzer" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
if [ "$status" != 0 ]; then
  cat "$log"
  echo "$target fuzz: a finding; see $artifacts/" >&2
  exit "$status"
fi
tail -n 12 "$log"
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
echo "$target fuzz: ${runs:-0} runs in $seconds s, no finding"
