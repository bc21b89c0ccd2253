#!/usr/bin/env bash
# The library and the program import nothing from Qt's private API: a binary that needs a symbol
# versioned Qt_6_PRIVATE_API fails to start after its users' next Qt update.
# Usage: bash no_private_api.sh BINARY...
set -u
PRIVATE_VERSION='Qt_6_PRIVATE_API'

[ $# -gt 0 ] || { echo "usage: no_private_api.sh BINARY..." >&2; exit 2; }
failures=0
for binary in "$@"; do
    if ! symbols="$(objdump -T "$binary")"; then
        echo "FAIL: objdump could not read the dynamic symbols of $binary"
        failures=$((failures + 1))
        continue
    fi
    if private="$(grep -F "$PRIVATE_VERSION" <<<"$symbols")"; then
        echo "FAIL: $binary imports $(wc -l <<<"$private") symbol(s) of $PRIVATE_VERSION:"
        echo "$private"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] && echo "no $PRIVATE_VERSION symbol in: $*"
exit $((failures > 0))
