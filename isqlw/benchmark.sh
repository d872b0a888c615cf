#!/bin/sh
# Compares isqlw with FreeTDS's own bsqldb and bsqlodbc against the stand-in,
# with hyperfine, on four workloads: 10,000 small batches; one batch
# returning 100,000 rows; a 50 MB script of 5,000 batches of 10 KB; a 1 GB
# script of 100,000 such batches. Prints each tool's median time and peak
# memory (/usr/bin/time -f %M) and isqlw's ratios to the fastest peer and to
# bsqldb's memory. Every tool runs under the same UTF-8 locale (LC_ALL=C.UTF-8),
# the charset the peers are given as their client charset too.
# Usage: isqlw/benchmark.sh BUILD_DIR [WORKLOAD...]   (BUILD_DIR: a Release build;
#        WORKLOAD: small rows 50mb 1gb, all by default; RUNS scales the runs)
set -eu
build=$(cd "$1" && pwd)
shift
workloads=${*:-small rows 50mb 1gb}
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

isqlw() { echo "$build/bin/isqlw /d master /U sa /P secret /i $1 /o out-isqlw.txt"; }
bsqldb() { echo "bsqldb -S standin -U sa -P secret -i $1 -o out-bsqldb.txt"; }
bsqlodbc() { echo "bsqlodbc -S standin -U sa -P secret -i $1 -o out-bsqlodbc.txt"; }

# Batches of about 10 KB: a query and 100 comment lines.
ten_kb_batches() {
    awk -v n="$1" 'BEGIN {
        c = "--"; for (i = 0; i < 98; i++) c = c "x"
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
    50mb) ten_kb_batches 5000 >50mb.sql ;;
    1gb) ten_kb_batches 100000 >1gb.sql ;;
    esac
}

runs_of() {
    case $1 in
    50mb) echo $(((runs + 1) / 2)) ;;
    1gb) echo $(((runs + 4) / 5)) ;;
    *) echo "$runs" ;;
    esac
}

peak_kb() { /usr/bin/time -f %M -o peak.txt sh -c "$1" >/dev/null 2>&1 || true; tail -n 1 peak.txt; }

printf '%-7s %-9s %10s %10s %12s\n' workload tool median_s peak_MB "ratio"
for w in $workloads; do
    make_script "$w"
    script="$w.sql"
    hyperfine --warmup 1 --runs "$(runs_of "$w")" -N --export-json "$w.json" --style none \
        -n isqlw "$(isqlw "$script")" -n bsqldb "$(bsqldb "$script")" -n bsqlodbc "$(bsqlodbc "$script")" \
        >/dev/null
    mem_isqlw=$(peak_kb "$(isqlw "$script")")
    mem_bsqldb=$(peak_kb "$(bsqldb "$script")")
    mem_bsqlodbc=$(peak_kb "$(bsqlodbc "$script")")
    jq -r --arg w "$w" --argjson mi "$mem_isqlw" --argjson mb "$mem_bsqldb" --argjson mo "$mem_bsqlodbc" '
        (.results | map({(.command): .median}) | add) as $t
        | ([$t.bsqldb, $t.bsqlodbc] | min) as $fastest
        | "\($w) isqlw \($t.isqlw) \($mi / 1024) time/fastest_peer=\($t.isqlw / $fastest) memory/bsqldb=\($mi / $mb)",
          "\($w) bsqldb \($t.bsqldb) \($mb / 1024) -",
          "\($w) bsqlodbc \($t.bsqlodbc) \($mo / 1024) -"' "$w.json" |
        awk '{ printf "%-7s %-9s %10.3f %10.1f  %s %s\n", $1, $2, $3, $4, $5, $6 }'
    rm -f "$script"
done
