# shellcheck shell=bash disable=SC2034 # status is read by the test that sources this file
# What the script tests share. Sourced. `work` is a scratch folder, removed when the test ends;
# `fail` reports a check that failed and lets the others run; a test ends with `exit "$status"`.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "$*" >&2
  status=1
}
