#!/usr/bin/env bash
# The program is linked with the library that has no injectable failures: the unit tests' library
# (tarvik_faults) defines the calls that inject them, the program must define none of them. The
# unit tests' program is read the same way first, so that a change of names cannot leave this
# test looking for nothing.
#
#   tests/scripts/no_injected_faults_test.sh NM PROGRAM UNIT_TESTS
set -euo pipefail
nm=$1
faultCalls='tarvik::platform::(failsNow|injectFault|clearFaults)\('
definedFaultCalls() { "$nm" -C --defined-only "$1" | grep -E "$faultCalls" || true; }
if [ -z "$(definedFaultCalls "$3")" ]; then
  echo "$3 defines none of the calls that inject failures: this test looks for the wrong names" >&2
  exit 1
fi
found=$(definedFaultCalls "$2")
if [ -n "$found" ]; then
  echo "$2 holds calls that inject failures:" >&2
  echo "$found" >&2
  exit 1
fi
