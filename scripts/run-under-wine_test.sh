#!/usr/bin/env bash
# Test of scripts/run-under-wine, with a stand-in for wine on PATH that plays
# each way a run can end: a start that fails before the program's first line
# (with and without a status of its own), a run that passes, one that fails,
# one that ends in the middle, and a list of the tests.
set -euo pipefail
# shellcheck source=scripts/checks.bash
source "$(dirname "$0")/checks.bash"

# The stand-in prints what $WINE_PLAYS names and ends with $WINE_STATUS.
mkdir "$work/bin"
cat >"$work/bin/wine" <<'PLAY'
#!/usr/bin/env bash
echo "0024:err:module:import_dll Library USER32.dll not found" >&2
echo "wine given: $*" >&2
case "$WINE_PLAYS" in
  nothing) ;;
  begun) printf '[==========] Running 2 tests from 1 test suite.\n[ RUN      ] A.B\n' ;;
  passed) printf '[==========] Running 1 test from 1 test suite.\n[  PASSED  ] 1 test.\n' ;;
  failed) printf '[==========] Running 1 test from 1 test suite.\n[  FAILED  ] 1 test, listed below:\n' ;;
  list) printf 'A.\n  B\n' ;;
esac
exit "$WINE_STATUS"
PLAY
chmod +x "$work/bin/wine"

# run PLAYS STATUS [ARGUMENTS...]: the wrapper's status, then its output.
run() {
  local status=0
  WINE_PLAYS="$1" WINE_STATUS="$2" PATH="$work/bin:$PATH" "$(dirname "$0")/run-under-wine" \
    'C:\t\script_test.exe' "${@:3}" >"$work/out" 2>&1 || status=$?
  echo "$status"
  cat "$work/out"
}
# check NAME EXPECTED-STATUS TEXT-THAT-MUST-BE-THERE TEXT-THAT-MUST-NOT PLAYS STATUS [ARGUMENTS...]
check() {
  local name="$1" expected="$2" there="$3" absent="$4" result status
  shift 4
  result="$(run "$@")"
  status="$(head -n 1 <<<"$result")"
  [ "$status" = "$expected" ] || fail "$name: status $status, not $expected:"$'\n'"$result"
  [ -z "$there" ] || grep -qF -- "$there" <<<"$result" || fail "$name: no '$there' in:"$'\n'"$result"
  [ -z "$absent" ] || ! grep -qF -- "$absent" <<<"$result" || fail "$name: '$absent' in:"$'\n'"$result"
  grep -qF "import_dll Library USER32.dll not found" <<<"$result" || fail "$name: wine's message lost:"$'\n'"$result"
}

check "a start that failed with a status of its own" 53 "script_test.exe ended with status 53 after 0.0" "" nothing 53
check "a start that ended with status 0 and no line" 1 "ended with status 0 after 0.0" "" nothing 0
check "a run that ended in the middle with status 0" 1 "in the middle of its tests, without GoogleTest's verdict" "" begun 0
check "a run that crashed in the middle" 5 "ended with status 5 after 0.0" "" begun 5
check "a run that passed" 0 "[  PASSED  ] 1 test." "run-under-wine:" passed 0
check "a run whose test failed" 1 "[  FAILED  ] 1 test" "run-under-wine:" failed 1
check "the list of the tests" 0 "  B" "run-under-wine:" list 0 --gtest_list_tests
check "the arguments reach the program" 0 "wine given: C:\\t\\script_test.exe --gtest_filter=A.* x y" "run-under-wine:" passed 0 \
  --gtest_filter='A.*' "x y"

[ "$failures" -eq 0 ] && echo "run-under-wine: all checks passed"
exit "$failures"
