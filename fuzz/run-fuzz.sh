#!/usr/bin/env bash
# Runs the form-file fuzzer for a while, seeded with the example forms.
#   run-fuzz.sh FUZZER SECONDS [CORPUS]
# Exits 77 (skipped) when the fuzzer has not been built, 0 when it found nothing, and the
# fuzzer's status on a finding. Without CORPUS the corpus lives in a temporary folder. Findings
# (crash-*, leak-*, timeout-*, oom-*) land in FUZZ_ARTIFACTS (a folder, default the current one).
#
# The fuzzer runs in rounds of FUZZ_ROUND seconds (default 60) on the growing corpus: each
# label a form makes takes an entry of the thread's hook table for good, and a fresh process
# starts with an empty table.
set -euo pipefail
fuzzer=$1
seconds=${2:-60}
corpus=${3:-}
round=${FUZZ_ROUND:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -x "$fuzzer" ]; then
  echo "The fuzzer $fuzzer is not built (make fuzz-build builds it); skipped."
  exit 77
fi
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
cp "$here"/examples/*.vmf "$seeds"/ 2>/dev/null || true
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export FONTCONFIG_FILE=${FONTCONFIG_FILE:-$here/tests/fonts.conf}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$here/tests/lsan.supp:print_suppressions=0}

start=$SECONDS
runs=0
rounds=0
while :; do
  left=$((seconds - (SECONDS - start)))
  [ "$left" -gt 0 ] || break
  [ "$left" -lt "$round" ] && this=$left || this=$round
  status=0
  "$fuzzer" -max_total_time="$this" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
    -dict="$here/fuzz/formfile.dict" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  rounds=$((rounds + 1))
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  runs=$((runs + ${n:-0}))
  if [ "$status" != 0 ]; then
    cat "$log"
    echo "formfile fuzz: a finding after $runs runs (round $rounds); see $artifacts/" >&2
    exit "$status"
  fi
  tail -n 6 "$log"
done
echo "formfile fuzz: $runs runs in $((SECONDS - start)) s ($rounds rounds), no finding"
