#!/usr/bin/env bash
# Test of how the Windows tests start wine (scripts/test-windows, run by it):
#   scripts/wine_start_test.sh PROGRAM.exe
# A heap over the page of the data that Windows shares with every process
# (0x7ffe0000) ends a program under wine before its first line, with status
# 1, and scripts/run-under-wine names that start as one that never reached
# a test, wine's message above it; and the run's address layout is not
# random, so that the heap starts in the same place on every start, far
# below that page. Each heap is set or read by a library preloaded into
# wine's loader, built here with the host's compiler.
set -euo pipefail
program="$1"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/checks.bash
source "$(dirname "$0")/checks.bash"

# Only wine's loader, started again by itself, is touched, not the shells
# and tools on the way to it.
cat >"$work/heap.c" <<'C'
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
__attribute__((constructor)) static void heap(void) {
    if (getenv("WINELOADERNOEXEC") == NULL) return;
    const uintptr_t start = (uintptr_t)sbrk(0);
    if (getenv("HEAP_OVER_SHARED_DATA") != NULL && start < 0x7ffe0000) brk((void *)0x7ffe2000);
    const char *record = getenv("HEAP_RECORD");
    FILE *file = record != NULL ? fopen(record, "a") : NULL;
    if (file != NULL) fprintf(file, "%lx\n", (unsigned long)start), fclose(file);
}
C
gcc -shared -fPIC -O2 -o "$work/heap.so" "$work/heap.c"

# The fault, made certain: the heap over the page.
status=0
LD_PRELOAD="$work/heap.so" HEAP_OVER_SHARED_DATA=1 "$source_dir/scripts/run-under-wine" "$program" \
  >"$work/over.out" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "with the heap over the shared data, status $status, not 1"
grep -q "failed to map the shared user data" "$work/over.out" || fail "no message of wine's: $(cat "$work/over.out")"
grep -q "before any of its tests began" "$work/over.out" || fail "not named as a start: $(cat "$work/over.out")"
! grep -q '^\[==========\]' "$work/over.out" || fail "the program ran: $(cat "$work/over.out")"

# The layout the tests run in: one heap start, whatever the start, below
# the page by more than any heap holds that early.
for _ in 1 2 3 4 5 6; do
  LD_PRELOAD="$work/heap.so" HEAP_RECORD="$work/starts" "$source_dir/scripts/run-under-wine" "$program" \
    --gtest_filter=NoSuchTest >/dev/null 2>&1 || fail "a run with no test failed"
done
touch "$work/starts"
starts="$(sort -u "$work/starts")"
[ "$(wc -l <"$work/starts")" = 6 ] || fail "not one heap start for each of the 6 starts: $(cat "$work/starts")"
if [ "$(wc -l <<<"$starts")" != 1 ]; then
  fail "the heap starts in different places: $(tr "\n" " " <<<"$starts")"
elif ((0x${starts:-0} + 0x1000000 >= 0x7ffe0000)); then
  fail "the heap starts at $starts, near the shared data"
fi

[ "$failures" -eq 0 ] && echo "wine's start: all checks passed"
exit "$failures"
