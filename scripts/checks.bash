# Sourced by the scripts' own tests: a scratch folder ($work, removed at the
# end) and `fail MESSAGE...`, which says a check failed and counts it in
# $failures, the test's exit status.
work="$(mktemp -d)"
# shellcheck disable=SC2064  # the folder is known now
trap "rm -rf '$work'" EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
