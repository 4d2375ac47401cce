#!/usr/bin/env bash
# cmake/wine-run.in, the wrapper the Windows suite runs every test program through, with a
# stand-in "wine" first on PATH that plays one scripted run after another. A run is
# started once more only when Wine lost the program at its start; every other outcome is
# passed on as it is.
#
#   wine_run_test.sh WINE_RUN_TEMPLATE
set -uo pipefail
template=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/prefix"
sed "s|@RAVELIN_WINEPREFIX@|$work/prefix|" "$template" > "$work/wine-run"
chmod +x "$work/wine-run"

# The stand-in: its Nth run does what line N of $work/plays says, and counts the runs.
cat > "$work/bin/wine" << 'STANDIN'
#!/bin/sh
n=$(($(cat "$PLAYS.count" 2> /dev/null || echo 0) + 1))
echo "$n" > "$PLAYS.count"
play=$(sed -n "${n}p" "$PLAYS")
case "$play" in
silent) exit 1 ;;
silent-ok) exit 0 ;;
pass) echo "[  PASSED  ] $*"; exit 0 ;;
fail) echo "[  FAILED  ] $*"; exit 1 ;;
fail-stderr) echo "cannot start" >&2; exit 3 ;;
lost) echo "[  FAILED  ] x"; echo "Wine lost a process at its start: netsh" >&2; exit 1 ;;
lost-but-passed) echo "Wine lost a process at its start: netsh"; exit 0 ;;
*) echo "unplanned run $n" >&2; exit 99 ;;
esac
STANDIN
chmod +x "$work/bin/wine"
export PATH="$work/bin:$PATH" PLAYS="$work/plays"

failures=0
# case NAME "PLAYS..." EXPECTED-STATUS EXPECTED-RUNS
case_() {
    local name=$1 plays=$2 want_status=$3 want_runs=$4
    printf '%s\n' $plays > "$work/plays"
    rm -f "$work/plays.count"
    "$work/wine-run" prog.exe --gtest_brief > "$work/out" 2> "$work/err"
    local status=$? runs
    runs=$(cat "$work/plays.count")
    if [ "$status" != "$want_status" ] || [ "$runs" != "$want_runs" ]; then
        echo "[$name] exit $status after $runs runs, expected exit $want_status after" \
            "$want_runs runs; output:" >&2
        cat "$work/out" "$work/err" >&2
        failures=$((failures + 1))
    else
        echo "[$name] exit $status after $runs runs"
    fi
}

case_ "a pass runs once" "pass" 0 1
case_ "a failure of the program's own runs once" "fail pass" 1 1
case_ "a start failure that says so runs once" "fail-stderr pass" 3 1
case_ "a silent run is started once more" "silent pass" 0 2
case_ "a silent run that succeeds is started once more" "silent-ok pass" 0 2
case_ "a second silent run fails" "silent silent pass" 1 2
case_ "a failure after a silent run stands" "silent fail pass" 1 2
case_ "a recognised lost process is started once more" "lost pass" 0 2
case_ "a lost process seen twice fails" "lost lost pass" 1 2
case_ "the note alone in a passing run changes nothing" "lost-but-passed pass" 0 1

# The program's arguments and both streams come through.
printf '%s\n' fail-stderr > "$work/plays"
rm -f "$work/plays.count"
"$work/wine-run" prog.exe > "$work/out" 2> "$work/err"
if ! grep -qx "cannot start" "$work/err" || [ -s "$work/out" ]; then
    echo "[streams] standard error did not come through as standard error" >&2
    failures=$((failures + 1))
fi
printf '%s\n' pass > "$work/plays"
rm -f "$work/plays.count"
if [ "$("$work/wine-run" prog.exe 'two words' 2> /dev/null)" != "[  PASSED  ] prog.exe two words" ]; then
    echo "[arguments] the arguments did not reach the program" >&2
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
