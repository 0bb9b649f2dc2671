#!/usr/bin/env bash
# The header filter of scripts/lint.sh takes the headers of the clone's own folders and nothing
# else, wherever the clone lies: under a folder of the same name as one of its own, or under a
# folder whose name holds characters that a regular expression treats specially. clang-tidy
# matches the filter as a POSIX extended regular expression, as grep -E does.
#
#   tests/scripts/header_filter_test.sh SCRIPTS_DIR
set -euo pipefail
# shellcheck source=scripts/header-filter.sh
source "$1/header-filter.sh"
status=0

# expect ROOT taken|left PATH...: checks the filter for a clone at ROOT against each PATH.
expect() {
  local root=$1 wanted=$2 filter path got
  shift 2
  filter=$(headerFilter "$root" bench fuzz src tests tools)
  for path in "$@"; do
    if grep -q -E -e "$filter" <<<"$path"; then got=taken; else got=left; fi
    if [ "$got" != "$wanted" ]; then
      echo "the filter $filter for a clone at $root: $path $got, not $wanted" >&2
      status=1
    fi
  done
}

root=/home/me/src/clone
expect "$root" taken "$root/src/protected/protected_file.h" "$root/fuzz/fuzz_scratch.h" \
  "$root/tests/support/test_support.h" "$root/bench/engine_bench.h" "$root/tools/sbox-circuits/x.h"
expect "$root" left /home/me/src/other/widget.h /home/me/src/clone.h /usr/src/googletest/gtest.h \
  /usr/include/openssl/evp.h "$root/build/lint/generated.h" "$root/srcs/x.h" "/elsewhere$root/src/x.h"

# Characters that mean something in a regular expression stand for themselves.
root='/home/me/src/c++ (v1.2) [old] {x} a|b ^$ ?*/clone'
expect "$root" taken "$root/src/x.h" "$root/fuzz/fuzz_scratch.h"
expect "$root" left '/home/me/src/cc (v1x2) [old] {x} a|b ^$ ?*/clone/src/x.h' \
  '/home/me/src/c++ v1.2 o {x} a|b ^$ ?*/clone/src/x.h' /home/me/src/x.h
root='/home/me/back\slash/clone'
expect "$root" taken "$root/src/x.h"
expect "$root" left /home/me/backslash/clone/src/x.h

# A trailing slash, or the clone at the top of the file system, changes nothing.
expect /home/me/src/clone/ taken /home/me/src/clone/src/x.h
expect / taken /src/x.h /fuzz/fuzz_scratch.h
expect / left /home/me/src/x.h /usr/src/x.h
exit "$status"
