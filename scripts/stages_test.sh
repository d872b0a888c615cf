#!/usr/bin/env bash
# Test of scripts/stages.bash: a run with a failing stage names it and its
# log, one without says that all passed, and a ctest log with bytes that are
# no text is shown as text.
# shellcheck disable=SC2030,SC2031  # each run of the stages in a subshell of its own
set -euo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
  if ! grep -qF -- "$2" <<<"$1"; then
    echo "FAILED: expected '$2' in:"$'\n'"$1"
    failures=$((failures + 1))
  fi
}

# shellcheck disable=SC2317  # both are called through `stage`
passes() { echo "all well"; }
# shellcheck disable=SC2317
fails() {
  echo "went wrong here"
  status=1
}

summary="$(
  stage_logs="$work/logs"
  # shellcheck source=scripts/stages.bash
  source "$(dirname "$0")/stages.bash"
  stage first passes
  stage second fails
  stage third passes
  stage fourth fails
  stages_summary || echo "summary status $?"
)"
expect "$summary" "=== FAILED: 2 stage(s):"
expect "$summary" "  second (log: $work/logs/second.log)"
expect "$summary" "  fourth (log: $work/logs/fourth.log)"
expect "$summary" "summary status 1"
expect "$(cat "$work/logs/second.log")" "went wrong here"
! grep -q first <<<"$summary" || { echo "FAILED: a stage that passed is named: $summary"; failures=$((failures + 1)); }

summary="$(
  stage_logs="$work/clean"
  # shellcheck source=scripts/stages.bash
  source "$(dirname "$0")/stages.bash"
  stage first passes
  stages_summary || echo "summary status $?"
)"
expect "$summary" "=== all tests passed"
expect "$(cat "$work/clean/first.log")" "all well"

printf '      Start  1: a\nthe test printed \x00\xff bytes\n1 test failed\n' >"$work/ctest.out"
# shellcheck source=scripts/stages.bash
tail_text="$(source "$(dirname "$0")/stages.bash" && log_tail "$work/ctest.out" 2>&1)"
expect "$tail_text" "1 test failed"
! grep -q "binary file matches" <<<"$tail_text" || { echo "FAILED: $tail_text"; failures=$((failures + 1)); }
! grep -q "Start" <<<"$tail_text" || { echo "FAILED: Start lines kept: $tail_text"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "stages: all checks passed"
exit "$failures"
