#!/bin/sh
# Compares isqlw with FreeTDS's own bsqldb and bsqlodbc against the stand-in
# on six workloads: 10,000 small batches; one batch returning 100,000 rows;
# 50 MB scripts of 5,000 batches of 10 KB, with comment lines and with blank
# lines; a 2 MB script of INSERTs; a 1 GB script of 100,000 batches of 10 KB
# with comments. The tools run in turn, round after round (isqlw bsqldb
# bsqlodbc isqlw ...), so that a shared machine's load weighs on each alike;
# each prints its wall and CPU seconds (median, lowest, highest) and peak
# memory, and isqlw's ratios to each peer, taken round by round. Every tool
# runs under the same UTF-8 locale (LC_ALL=C.UTF-8), the charset the peers
# are given as their client charset too.
# Usage: isqlw/benchmark.sh BUILD_DIR [WORKLOAD...]   (BUILD_DIR: a Release build
#        with talmerin-paired-commands built; WORKLOAD: small rows 50mb
#        50mb-plain inserts 1gb, all by default; RUNS sets the rounds;
#        BEFORE, the path of another isqlw, an earlier build's, runs it
#        beside them in the same rounds, its ratios given too)
set -eu
build=$(cd "$1" && pwd)
paired=$build/tests/support/paired_commands/talmerin-paired-commands
shift
workloads=${*:-small rows 50mb 50mb-plain inserts 1gb}
before=${BEFORE:+$(cd "$(dirname "$BEFORE")" && pwd)/$(basename "$BEFORE")}
runs=${RUNS:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/isqlw-bench.XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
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
# bsqlodbc connects through a data source name.
printf '[standin]\nDriver = SQL Server\nServer = 127.0.0.1\nPort = %s\nTDS_Version = 7.4\nClientCharset = UTF-8\n' \
    "$port" >"$work/odbc.ini"
printf '[global]\n\ttds version = 7.4\n\tclient charset = UTF-8\n[standin]\n\thost = 127.0.0.1\n\tport = %s\n' \
    "$port" >"$work/freetds.conf"
export ODBCSYSINI="$work" ODBCINSTINI=odbcinst.ini ODBCINI="$work/odbc.ini" \
    FREETDSCONF="$work/freetds.conf" TDSPORT="$port" TDSVER=7.4 LC_ALL=C.UTF-8
cd "$work"

isqlw() { echo "$build/bin/isqlw /d master /U sa /P secret /i $1 /o ${2:-out-isqlw.txt}"; }
before() { echo "$before /d master /U sa /P secret /i $1 /o out-before.txt"; }
bsqldb() { echo "bsqldb -S standin -U sa -P secret -i $1 -o out-bsqldb.txt"; }
bsqlodbc() { echo "bsqlodbc -S standin -U sa -P secret -i $1 -o out-bsqlodbc.txt"; }

# Batches of about 10 KB: a query and 100 lines of 100 bytes, comments
# ("--" and "x") or blanks.
ten_kb_batches() {
    awk -v n="$1" -v kind="$2" 'BEGIN {
        if (kind == "comments") { c = "--"; for (i = 0; i < 98; i++) c = c "x" }
        else { c = ""; for (i = 0; i < 100; i++) c = c " " }
        for (i = 0; i < n; i++) { printf "SELECT %d AS n\n", i; for (j = 0; j < 100; j++) print c; print "GO" }
    }'
}

make_script() {
    case $1 in
    small) awk 'BEGIN { for (i = 0; i < 10000; i++) printf "SELECT %d AS n\nGO\n", i }' >small.sql ;;
    rows)
        printf 'CREATE TABLE bench_rows (id int, name varchar(40))\nGO\n' >rows-setup.sql
        awk 'BEGIN { for (b = 0; b < 100; b++) {
            printf "INSERT INTO bench_rows VALUES "
            for (i = 0; i < 1000; i++) printf "%s(%d, '\''name %d'\'')", (i ? ", " : ""), b * 1000 + i, b * 1000 + i
            print "\nGO" } }' >>rows-setup.sql
        "$build/bin/isqlw" /d master /U sa /P secret /i rows-setup.sql /o rows-setup.txt
        printf 'SELECT id, name FROM bench_rows\nGO\n' >rows.sql
        ;;
    50mb) ten_kb_batches 5000 comments >50mb.sql ;;
    50mb-plain) ten_kb_batches 5000 blanks >50mb-plain.sql ;;
    inserts)
        # Before each run the table is made again, so that every run inserts
        # into an empty one.
        printf 'DROP TABLE bench_inserts\nGO\nCREATE TABLE bench_inserts (id int, name varchar(40))\nGO\n' \
            >inserts-setup.sql
        printf 'CREATE TABLE bench_inserts (id int, name varchar(40))\nGO\n' >inserts-first.sql
        "$build/bin/isqlw" /d master /U sa /P secret /i inserts-first.sql /o inserts-setup.txt
        awk 'BEGIN { for (i = 0; i < 40000; i++) {
            printf "INSERT INTO bench_inserts VALUES (%d, '\''name %d'\'')\n", i, i
            if (i % 100 == 99) print "GO" } }' >inserts.sql
        ;;
    1gb) ten_kb_batches 100000 comments >1gb.sql ;;
    esac
}

runs_of() {
    case $1 in
    50mb | 50mb-plain) echo $(((runs + 1) / 2)) ;;
    1gb) echo $(((runs + 4) / 5)) ;;
    *) echo "$runs" ;;
    esac
}

"$paired" --header
for w in $workloads; do
    make_script "$w"
    set --
    if [ "$w" = inserts ]; then set -- --prepare "$(isqlw inserts-setup.sql out-prepare.txt)"; fi
    if [ -n "$before" ]; then
        set -- "$@" --ratio before/bsqldb --ratio isqlw/before "before=$(before "$w.sql")"
    fi
    "$paired" "$(runs_of "$w")" "$w" --ratio isqlw/bsqldb --ratio isqlw/bsqlodbc "$@" \
        "isqlw=$(isqlw "$w.sql")" "bsqldb=$(bsqldb "$w.sql")" "bsqlodbc=$(bsqlodbc "$w.sql")"
    # The two builds of isqlw write the same output, byte for byte.
    if [ -n "$before" ] && ! cmp -s out-isqlw.txt out-before.txt; then
        echo "$w: the output of $before differs from this build's" >&2
        exit 1
    fi
    rm -f "$w.sql"
done
