#!/usr/bin/env bash
# scripts/demo without a display, over the programs of this build: it must end with every
# one of its 20 units verified and exit 0.
#   demo_headless_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
RAVELIN_BIN=$2 RAVELIN_DEMO_HEADLESS=1 "$1/scripts/demo" > "$log" 2>&1
status=$?
tail -n 8 "$log"
if [ "$status" -ne 0 ]; then
    echo "scripts/demo ended with $status" >&2
    exit 1
fi
grep -qx '20 upgraded (20 verified, 0 not verified)' "$log" || {
    echo "scripts/demo did not verify its 20 units" >&2
    exit 1
}
[ "$(grep -c '  Verified  *$' "$log")" -eq 20 ] || {
    echo "the list does not show 20 Verified rows" >&2
    exit 1
}
