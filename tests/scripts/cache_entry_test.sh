#!/usr/bin/env bash
# Two runs make the same cache entry at once, both finishing their copy before either renames it
# into place: both succeed and print the same entry, which holds one whole copy, and no scratch
# folder is left behind.
#
#   tests/scripts/cache_entry_test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARVIK_CACHE=$work/cache

# Each maker writes its copy, then waits until the other maker has written its copy too.
makeRun() {
  bash -c '
    set -euo pipefail
    source "$1/cache.sh"
    maker() {
      mkdir entry
      echo "$1" >entry/made-by
      touch "$2/ready.$1"
      for _ in $(seq 200); do
        [ "$(find "$2" -maxdepth 1 -name "ready.*" | wc -l)" -lt 2 ] || return 0
        sleep 0.05
      done
      echo "the other maker never came" >&2
      return 1
    }
    cacheEntry shared-entry maker "$2" "$3"' run "$scripts" "$1" "$work" >"$work/printed.$1"
}

makeRun first &
firstRun=$!
makeRun second &
secondRun=$!
status=0
wait "$firstRun" || { echo "the first run failed" >&2; status=1; }
wait "$secondRun" || { echo "the second run failed" >&2; status=1; }

entry=$TARVIK_CACHE/shared-entry
for run in first second; do
  if [ "$(cat "$work/printed.$run")" != "$entry" ]; then
    echo "the $run run printed '$(cat "$work/printed.$run")', not $entry" >&2
    status=1
  fi
done
madeBy=$(cat "$entry/made-by" 2>/dev/null || true)
if [ "$madeBy" != first ] && [ "$madeBy" != second ]; then
  echo "the entry does not hold one whole copy: '$madeBy'" >&2
  status=1
fi
left=$(find "$TARVIK_CACHE" -mindepth 1 -maxdepth 1 ! -name shared-entry)
if [ -n "$left" ]; then
  echo "left in the cache: $left" >&2
  status=1
fi
exit "$status"
