#!/usr/bin/env bash
# Runs the end-to-end suite built for this machine against another build of the program, started
# by COMMAND (an emulator, its options and the program), without the tests that EXCLUDED names (a
# gtest filter pattern; empty for none). TARVIK_PROGRAM_SYSTEM passes through to the suite.
#
#   scripts/e2e-against.sh EXCLUDED COMMAND...
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 EXCLUDED COMMAND..." >&2
  exit 2
fi
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests strace python3-fusepy
excluded=$1
shift
cmake --preset default >/dev/null
cmake --build --preset default --target tarvik_e2e_tests
TARVIK_PROGRAM=$(printf '%q ' "$@") build/default/tests/tarvik_e2e_tests ${excluded:+"--gtest_filter=-$excluded"}
