#!/usr/bin/env bash
# cmake/release.cmake reads a changelog's first entry as dpkg does: the upstream version and the
# revision of its version, and its date as seconds since the epoch and as the day in UTC, for
# dates that test the calendar (leap days, the turns of years and centuries, days before the
# 10th) and the time zone offsets (east and west of UTC, in half hours too). The expected values
# come from dpkg-parsechangelog and GNU date. A changelog whose version has no revision, or whose
# date is not in the changelog's form, is refused.
#
#   tests/scripts/release_test.sh RELEASE_CMAKE
set -euo pipefail
script=$(realpath "$1")
# shellcheck source=tests/scripts/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# writeChangelog FILE VERSION DATE: a changelog of one entry.
writeChangelog() {
  printf 'tarvikvalidate (%s) bookworm; urgency=medium\n\n  * An entry.\n\n -- A Maker <maker@example.org>  %s\n' \
    "$2" "$3" >"$1"
}
# readRelease FILE: what release.cmake reads from FILE, as "VERSION REVISION TIME DAY".
readRelease() {
  cat >"$work/read.cmake" <<CMAKE
include($script)
tarvik_read_release($1)
message("\${TARVIK_VERSION} \${TARVIK_PACKAGE_REVISION} \${TARVIK_RELEASE_TIME} \${TARVIK_RELEASE_DATE}")
CMAKE
  cmake -P "$work/read.cmake" 2>&1
}

dates=(
  'Sat, 12 Dec 2026 12:00:00 +0000'
  'Thu, 29 Feb 2024 23:59:59 +0000'
  'Fri, 01 Mar 2024 00:00:00 +0000'
  'Thu, 01 Jan 1970 00:00:00 +0000'
  'Fri, 31 Dec 1999 23:30:00 -0100'
  'Tue, 29 Feb 2000 08:15:00 +0530'
  'Mon, 01 Mar 2100 04:00:00 -0800'
  'Mon, 05 Jan 2026 01:02:03 +1400'
  'Wed, 31 Dec 2025 22:00:00 -0330'
)
for date in "${dates[@]}"; do
  writeChangelog "$work/changelog" 3.14.159-26 "$date"
  version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
  time=$(dpkg-parsechangelog -l "$work/changelog" -S Timestamp)
  expected="${version%-*} ${version##*-} $time $(date -u -d "@$time" +%F)"
  got=$(readRelease "$work/changelog") || { fail "$date: refused: $got"; continue; }
  [ "$got" = "$expected" ] || fail "$date: read \"$got\", dpkg and date say \"$expected\""
done

# refuse NAME VERSION DATE: release.cmake fails on such a changelog.
refuse() {
  writeChangelog "$work/changelog" "$2" "$3"
  if readRelease "$work/changelog" >/dev/null; then fail "$1: not refused"; fi
}
refuse "a version without a revision" 2.0.1 'Sat, 12 Dec 2026 12:00:00 +0000'
refuse "a version of two numbers" 2.0-1 'Sat, 12 Dec 2026 12:00:00 +0000'
refuse "a date without its zone" 2.0.1-1 'Sat, 12 Dec 2026 12:00:00'
refuse "a month that is none" 2.0.1-1 'Sat, 12 Dez 2026 12:00:00 +0000'
exit "$status"
