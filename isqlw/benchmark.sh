#!/bin/sh
# Compares isqlw with FreeTDS's own fisql and bsqldb on one script of 10,000
# batches against the stand-in, with hyperfine.
# Usage: isqlw/benchmark.sh BUILD_DIR [BATCHES]   (BUILD_DIR: a Release build)
set -eu
build=$(cd "$1" && pwd)
batches=${2:-10000}
work=$(mktemp -d "${TMPDIR:-/tmp}/isqlw-bench.XXXXXX")
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir "$work/data"
"$build/standin/talmerin-standin" --port 0 --port-file "$work/port" --data-root "$work/data" \
    2>"$work/standin.log" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

driver=$(find /usr/lib -name libtdsodbc.so -print -quit)
printf '[SQL Server]\nDriver = %s\n' "$driver" >"$work/odbcinst.ini"
: >"$work/odbc.ini"
printf '[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n[standin]\n\thost = 127.0.0.1\n\tport = %s\n' \
    "$port" >"$work/freetds.conf"
export ODBCSYSINI="$work" ODBCINSTINI=odbcinst.ini ODBCINI="$work/odbc.ini" \
    FREETDSCONF="$work/freetds.conf" TDSPORT="$port" TDSVER=7.4

awk -v n="$batches" 'BEGIN { for (i = 0; i < n; i++) printf "SELECT %d AS n\nGO\n", i }' \
    >"$work/script.sql"

cd "$work"
hyperfine --warmup 2 --runs "${RUNS:-15}" -N \
    "$build/bin/isqlw /d master /U sa /P secret /i script.sql /o out-isqlw.txt" \
    "fisql -S standin -U sa -P secret -i script.sql -o out-fisql.txt" \
    "bsqldb -S standin -U sa -P secret -i script.sql -o out-bsqldb.txt"
