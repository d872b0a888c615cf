# The stages of scripts/test, sourced by it: each stage's output goes to the
# terminal and into a log of its own, and a run that failed ends by naming
# the stages that failed and their logs.
#   stage NAME COMMAND [ARG...]  runs COMMAND in this shell (so that it may
#       set `status`), its output also in $stage_logs/NAME.log; a stage that
#       set status to non-zero is one that failed
#   stages_summary               the closing line(s); non-zero when any failed
#   log_tail FILE [LINES]        the end of a ctest log without its "Start"
#       lines, whatever bytes the tests printed

status=0
stage_logs="${stage_logs:-$PWD/test-logs}"
failed_stages=()

stage() {
  local name="$1" before="$status"
  shift
  mkdir -p "$stage_logs"
  status=0
  "$@" > >(tee "$stage_logs/$name.log") 2>&1
  wait $!
  if [ "$status" -ne 0 ]; then
    failed_stages+=("$name (log: $stage_logs/$name.log)")
    status=1
  else
    status="$before"
  fi
}

stages_summary() {
  if [ "${#failed_stages[@]}" -eq 0 ] && [ "$status" -eq 0 ]; then
    echo "=== all tests passed"
    return 0
  fi
  echo "=== FAILED: ${#failed_stages[@]} stage(s):"
  local failed
  for failed in "${failed_stages[@]}"; do echo "  $failed"; done
  return 1
}

log_tail() {
  grep -a -v '^ *Start ' "$1" | tr -d '\000' | tail -n "${2:-60}"
}
