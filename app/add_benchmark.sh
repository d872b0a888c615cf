#!/bin/sh
# A whole add against the stand-in, next to its synchronous anchor on the same
# script: the anchor creates the database with the same files through the
# same driver (unixODBC's isql on FreeTDS's ODBC driver, the statement
# talmerin sends), then runs the script with FreeTDS's bsqldb -i. Three
# scripts: one batch that takes 1 s (WAITFOR DELAY), 1,000 small batches and
# 20 MB of INSERTs.
# Before each run the database is dropped, so that the add asks nothing. The
# commands run in turn, round after round (anchor talmerin anchor ...), so
# that a shared machine's load weighs on each alike; each prints its wall and
# CPU seconds (median, lowest, highest) and the add's ratios to its anchor,
# taken round by round. Nothing else is printed but a failure.
# Usage: app/add_benchmark.sh BUILD_DIR [WINDOWS_BUILD_DIR]
#        (BUILD_DIR: a Release build with talmerin-paired-commands built;
#        WINDOWS_BUILD_DIR: a mingw-w64 build whose talmerin.exe and isqlw.exe
#        then run too, under wine; RUNS sets the rounds)
set -eu
# Wine runs without the random address layout, for the reason
# scripts/test-windows gives: now and then its start fails at once otherwise.
if [ -n "${2:-}" ] && [ $((0x$(cat /proc/self/personality) & 0x0040000)) -eq 0 ]; then
    exec setarch -R "$0" "$@"
fi
build=$(cd "$1" && pwd)
paired=$build/tests/support/paired_commands/talmerin-paired-commands
windows_build=${2:+$(cd "$2" && pwd)}
runs=${RUNS:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/add-bench.XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
    if [ -n "$windows_build" ]; then WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/data/Data" "$work/bin" "$work/temp"
"$build/standin/talmerin-standin" --port 0 --port-file "$work/port" --data-root "$work/data" \
    2>"$work/standin.log" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

driver=$(find /usr/lib -name libtdsodbc.so -print -quit)
printf '[SQL Server]\nDriver = %s\n' "$driver" >"$work/odbcinst.ini"
printf '[standin]\nDriver = SQL Server\nServer = 127.0.0.1\nPort = %s\nTDS_Version = 7.4\n' "$port" >"$work/odbc.ini"
printf '[global]\n\ttds version = 7.4\n[standin]\n\thost = 127.0.0.1\n\tport = %s\n' "$port" >"$work/freetds.conf"
export ODBCSYSINI="$work" ODBCINSTINI=odbcinst.ini ODBCINI="$work/odbc.ini" \
    FREETDSCONF="$work/freetds.conf" TDSPORT="$port" TDSVER=7.4
cd "$work"
# The programs side by side, as installed; the marker lands beside them.
cp "$build/bin/talmerin" "$build/bin/isqlw" bin/
windows() { printf '%s' "$1" | tr / \\\\; }

printf 'DROP DATABASE [Bench]\nGO\n' >drop.sql
printf '%s\n' "CREATE DATABASE [Bench] ON (NAME=[Bench_dat],FILENAME=N'C:\\Data\\Benchdat.mdf',SIZE=10,FILEGROWTH=10) LOG ON (NAME=[Bench_log],FILENAME=N'C:\\Data\\Benchlog.ldf',SIZE=5MB,FILEGROWTH=5MB)" >create.sql
printf "WAITFOR DELAY '00:00:01'\nGO\n" >one-second.sql
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "SELECT %d AS n\nGO\n", i }' >thousand-batches.sql
# About 20 MB: a table, then 320,000 INSERTs in batches of 1,000.
awk 'BEGIN { print "CREATE TABLE bench_rows (id int, name varchar(40))\nGO"
    for (i = 0; i < 320000; i++) {
        printf "INSERT INTO bench_rows VALUES (%d, '\''a name for row %d'\'')\n", i, i
        if (i % 1000 == 999) print "GO" } }' >inserts.sql

# Each command is a script file of its own, so that no shell reads the
# backslashes of the Windows paths.
printf '%s\n' "bsqlodbc -S standin -U sa -P secret -i drop.sql >/dev/null 2>&1 || true" >drop.sh
for script in one-second thousand-batches inserts; do
    printf '%s\n' "isql -b standin sa secret <create.sql >create.txt &&" \
        "bsqldb -S standin -U sa -P secret -D Bench -i $script.sql >out-bsqldb.txt" >"anchor-$script.sh"
    for program in bin/talmerin "wine bin-windows/talmerin.exe"; do
        printf "%s /C a /T '%s' /I '%s' /O '%s' /N Bench /P 'C:\\Data' /D 10 /L 5 /U sa /W secret\n" "$program" \
            "$(windows "$work/temp")" "$(windows "$work/$script.sql")" "$(windows "$work/out.log")"
    done | {
        read -r linux
        read -r wine
        printf '%s\n' "$linux" >"add-$script.sh"
        printf '%s\n' "$wine" >"add-exe-$script.sh"
    }
done

if [ -n "$windows_build" ]; then
    mkdir bin-windows
    cp "$windows_build/bin/talmerin.exe" "$windows_build/bin/isqlw.exe" bin-windows/
    export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    # Kept running between the runs, as on a Windows machine that is up.
    wineserver -p 2>/dev/null || true
fi

"$paired" --header
for script in one-second thousand-batches inserts; do
    # Each command once, to see that it does its work: a clean add leaves one
    # empty line in the output log, and its marker.
    sh drop.sh
    sh "anchor-$script.sh" >/dev/null 2>anchor.err || {
        echo "the anchor failed: $(cat create.txt anchor.err)" >&2
        exit 1
    }
    sh drop.sh
    rm -f bin/talmerin.scs
    sh "add-$script.sh"
    if [ "$(wc -c <out.log)" -ne 2 ] || [ ! -f bin/talmerin.scs ]; then
        echo "the add left: $(cat out.log)" >&2
        exit 1
    fi

    set -- --prepare "sh drop.sh" --ratio talmerin/anchor "anchor=sh anchor-$script.sh" "talmerin=sh add-$script.sh"
    if [ -n "$windows_build" ]; then set -- "$@" --ratio talmerin.exe/anchor "talmerin.exe=sh add-exe-$script.sh"; fi
    "$paired" "$runs" "$script" "$@"
done
