#!/usr/bin/env bash
# The release's version and date, written in debian/changelog alone, are the same wherever they
# show: what CMake read (the project's version, the package's revision, the release's time), the
# manual page's title line, the newest entry of the release notes (doc/NEWS.md), and the program's
# usage text, or for a Windows build the version resource and the installer's source, which the
# build configured. dpkg-parsechangelog reads the changelog for the test; the .deb takes its
# version from there by itself.
#
#   tests/scripts/versions_test.sh CHANGELOG VERSION REVISION TIME MANUAL NOTES
#                                  (program PROGRAM | windows RESOURCE INSTALLER)
set -euo pipefail
if [ $# -lt 8 ]; then
  echo "usage: $0 CHANGELOG VERSION REVISION TIME MANUAL NOTES (program PROGRAM | windows RESOURCE INSTALLER)" >&2
  exit 2
fi
changelog=$1 cmakeVersion=$2 cmakeRevision=$3 cmakeTime=$4 manual=$5 notes=$6 kind=$7
# shellcheck source=tests/scripts/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

full=$(dpkg-parsechangelog -l "$changelog" -S Version)
version=${full%-*}
time=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
day=$(date -u -d "@$time" +%F)
[ "$full" = "$version-${full##*-}" ] && [ "$version" != "$full" ] ||
  fail "the changelog's version $full has no revision"

[ "$cmakeVersion" = "$version" ] || fail "CMake's project version is $cmakeVersion, the changelog's $version"
[ "$cmakeRevision" = "${full##*-}" ] ||
  fail "CMake's package revision is $cmakeRevision, the changelog's ${full##*-}"
[ "$cmakeTime" = "$time" ] || fail "CMake's release time is $cmakeTime, the changelog's $time"

title=".TH TARVIKVALIDATE 1 \"$day\" \"TarvikValidate $version\" \"User Commands\""
grep -qxF -- "$title" "$manual" || fail "the manual's title line is not $title: $(grep '^\.TH' "$manual")"

newest=$(grep -m 1 '^## ' "$notes" || true)
[ "$newest" = "## $version ($day)" ] ||
  fail "the release notes' newest entry is \"$newest\", not \"## $version ($day)\""

case $kind in
  program)
    usage=$("$8" || true)
    grep -qxF "TarvikValidate - version $version" <<<"$usage" ||
      fail "the usage text does not name version $version: $usage"
    ;;
  windows)
    resource=$8 installer=${9:?the installer\'s source}
    IFS=. read -r major minor patch <<<"$version"
    for line in "FILEVERSION $major,$minor,$patch,0" "PRODUCTVERSION $major,$minor,$patch,0" \
                "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\""; do
      grep -qF -- "$line" "$resource" || fail "the version resource lacks $line"
    done
    grep -qF -- "Version=\"$version\"" "$installer" || fail "the installer's source lacks Version=\"$version\""
    ;;
  *) fail "neither program nor windows: $kind" ;;
esac
exit "$status"
