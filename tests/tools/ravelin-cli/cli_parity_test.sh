#!/usr/bin/env bash
# ravelin-cli.exe under Wine against a unit-sim fleet (the Linux simulator) on loopback,
# each scenario run once by the Linux ravelin-cli and once by the Windows one, each against
# a fleet of its own started the same way. Both runs must end with the same exit code, the
# same device list and the same messages, and the Linux run with the expected summary.
#
# Two things may differ between any two runs and are set aside before comparing: the
# order of the list's rows (the order in which the units' replies arrived, and with it
# which JSON row carries no comma) and how many progress percentages were shown (the
# pass coalesces what it reports). Windows writes CR LF line ends; they are compared as
# plain line ends.
#
#   cli_parity_test.sh WINE_RUN RAVELIN_CLI_EXE LINUX_BIN_DIR
set -uo pipefail

wine_run=$1
cli_exe=$2
linux_bin=$3
for program in "$linux_bin/unit-sim" "$linux_bin/ravelin-cli" "$linux_bin/ravelin-settings"; do
    if [ ! -x "$program" ]; then
        echo "missing $program: build the default preset first (scripts/windows-tests does)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
sim_pid=
http_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2> /dev/null && wait "$sim_pid" 2> /dev/null
    [ -n "$http_pid" ] && kill "$http_pid" 2> /dev/null && wait "$http_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Fleet addresses 127.41.<slot>.1 and up; ports 23<slot>1, 23<slot>2, 23<slot>3.
first_ip() { echo "127.41.$1.1"; }
unit_ip() { echo "127.41.$1.$(($2 + 1))"; }
port() { echo "23$1$2"; }

start_fleet() { # slot units [unit-sim options...]
    local slot=$1 units=$2 tries
    shift 2
    # The previous fleet's output goes first: the new unit-sim's shell truncates the file
    # only once it runs, and until then the old "ready" would let a run search a fleet
    # that does not listen yet.
    rm -f "$work/sim.out" "$work/sim.err"
    "$linux_bin/unit-sim" --units "$units" --first-ip "$(first_ip "$slot")" \
        --broadcast-port "$(port "$slot" 1)" --station-port "$(port "$slot" 2)" \
        --session-port "$(port "$slot" 3)" --station-mac 02:00:00:00:00:01 "$@" \
        > "$work/sim.out" 2> "$work/sim.err" &
    sim_pid=$!
    # unit-sim prints "ready" once every socket listens.
    for ((tries = 0; tries < 200; tries++)); do
        grep -qs '^ready' "$work/sim.out" && return 0
        sleep 0.1
    done
    echo "unit-sim did not start:" >&2
    cat "$work/sim.err" >&2
    return 1
}

stop_fleet() {
    kill "$sim_pid" 2> /dev/null
    wait "$sim_pid" 2> /dev/null
    sim_pid=
}

# The settings file a scenario's station reads: none (the defaults) unless it says.
station_config=
station_args() { # slot
    echo --config "${station_config:-$work/absent.cfg}" --station-ip 127.0.0.1 \
        --station-mac 02:00:00:00:00:01 --station-mask 255.0.0.0 \
        --broadcast-port "$(port "$1" 1)" --listen-port "$(port "$1" 2)" \
        --session-port "$(port "$1" 3)"
}

# The list's first line (the header, or JSON's "[") stays first; its rows are sorted, and
# a JSON row loses the comma that only tells it was not the last. Progress percentages are
# dropped.
normalise_out() {
    tr -d '\r' < "$1" | sed 's/},$/}/' | { IFS= read -r header && printf '%s\n' "$header"; sort; }
}
normalise_err() { tr -d '\r' < "$1" | grep -Ev '^[a-z ]+: [0-9]+%$'; }

failures=0
passes=0

# compare_once NAME SLOT UNITS "UNIT-SIM OPTIONS" EXPECTED-SUMMARY CLI-ARGUMENTS...
# Runs both sides once; returns non-zero, with the differences on standard error, when
# they differ.
compare_once() {
    local name=$1 slot=$2 units=$3 sim_options=$4 summary=$5
    shift 5
    local side ok=1
    local -A status
    for side in linux windows; do
        local -a cli=("$linux_bin/ravelin-cli")
        [ "$side" = windows ] && cli=("$wine_run" "$cli_exe")
        # shellcheck disable=SC2086 # the options are words
        start_fleet "$slot" "$units" $sim_options || { stop_fleet; ok=0; break; }
        # shellcheck disable=SC2046
        "${cli[@]}" $(station_args "$slot") "$@" > "$work/$side.out" 2> "$work/$side.err"
        status[$side]=$?
        stop_fleet
    done
    if [ "$ok" -eq 1 ]; then
        local last
        last=$(normalise_err "$work/linux.err" | tail -n1)
        if [ "$last" != "$summary" ]; then
            echo "[$name] the Linux run ended with '$last', expected '$summary'" >&2
            ok=0
        fi
        if [ "${status[linux]}" != "${status[windows]}" ]; then
            echo "[$name] exit codes differ: Linux ${status[linux]}," \
                "Windows ${status[windows]}" >&2
            ok=0
        fi
        if ! diff -u --label linux --label windows <(normalise_out "$work/linux.out") \
            <(normalise_out "$work/windows.out") >&2; then
            echo "[$name] standard output differs" >&2
            ok=0
        fi
        if ! diff -u --label linux --label windows <(normalise_err "$work/linux.err") \
            <(normalise_err "$work/windows.err") >&2; then
            echo "[$name] standard error differs" >&2
            ok=0
        fi
    fi
    [ "$ok" -eq 1 ]
}

# scenario: as compare_once; a scenario that differs fails.
scenario() {
    if compare_once "$@"; then
        echo "[$1] same results and output"
        passes=$((passes + 1))
    else
        failures=$((failures + 1))
    fi
}

scenario range-search-csv 1 50 "--sw 3.17.227" "50 units found" \
    --range "$(first_ip 1)-$(unit_ip 1 49)" --max-list 500 --wait 5 --format csv

# A real package for the units to fetch: a zip whose note (V2, revision 0x0313) gives its
# password and the versions 3.19.0 of the kernel and file system images it carries, served
# by python3's HTTP server. The station's settings file holds those versions, which the
# verification compares with what each unit reports.
make_package() {
    local note=tevpack2-ravelin319000787.bin password
    password=$(printf '%s' "$note" | md5sum | cut -c1-16)
    mkdir -p "$work/served" "$work/members"
    head -c 4000 /dev/urandom > "$work/members/tevkernel2.bin"
    head -c 4000 /dev/urandom > "$work/members/tevfs2.bin"
    (cd "$work/members" && zip -q -P "$password" ../pkg.zip tevkernel2.bin tevfs2.bin) &&
        printf '%s\n' "$note" | zip -q -z "$work/pkg.zip" &&
        mv "$work/pkg.zip" "$work/served/tevpack-3.19.0.bin" &&
        "$linux_bin/ravelin-settings" "$work/station" 02:00:00:00:00:01 127.0.0.1 255.0.0.0 \
            --package-versions 3.19.0 3.19.0 0.0.0
}
start_http() {
    python3 -m http.server --bind 127.0.0.1 --directory "$work/served" 23090 \
        > /dev/null 2>&1 &
    http_pid=$!
    local tries
    for ((tries = 0; tries < 100; tries++)); do
        curl -sf -o /dev/null http://127.0.0.1:23090/tevpack-3.19.0.bin && return 0
        sleep 0.1
    done
    echo "the HTTP server did not start" >&2
    return 1
}
make_package && start_http || exit 1

# The whole road with one unit that refuses the login: test, upgrade over a URL, verify.
station_config=$work/station.cfg scenario test-upgrade-verify 2 6 \
    "--install-after 300 --fault login-refused:2" \
    "5 upgraded (5 verified, 0 not verified), 1 failed test" \
    --range "$(first_ip 2)-$(unit_ip 2 5)" --wait 5 --select all --test --upgrade --verify \
    --verify-after 1 --method url --url http://127.0.0.1:23090/tevpack-3.19.0.bin \
    --option force --format csv

# The station serves the package itself (its server, and its reading of the package's
# note, are in both builds); the units fetch it from the station and install it.
station_config=$work/station.cfg scenario serve-upgrade-verify 7 4 "--install-after 300" \
    "4 upgraded (4 verified, 0 not verified)" \
    --range "$(first_ip 7)-$(unit_ip 7 3)" --wait 5 --select all --upgrade --verify \
    --verify-after 1 --serve "$work/served/tevpack-3.19.0.bin" --serve-port 23092 \
    --format csv

# Units that take a USB upgrade and never install it, listed as JSON.
scenario upgrade-not-verified-json 3 2 "" "1 upgraded (0 verified, 1 not verified)" \
    --range "$(first_ip 3)-$(unit_ip 3 1)" --wait 5 --select 02:52:56:00:00:02 --upgrade \
    --verify --verify-after 0.5 --method usb --format json

scenario test-in-group-table 4 3 "--group Lab --password labpw" "3 tested" \
    --range "$(first_ip 4)-$(unit_ip 4 2)" --wait 5 --select present --test --group Lab \
    --password labpw

scenario silent-unit-not-found 5 1 "--fault silent:0" "1 not found" \
    --range "$(first_ip 5)" --wait 0.5 --select 02:52:56:00:00:01 --test

scenario secondaries 6 2 "--secondaries 2" "2 tested, 2 with secondaries upgraded" \
    --range "$(first_ip 6)-$(unit_ip 6 1)" --wait 5 --select all --secondaries --format csv

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
