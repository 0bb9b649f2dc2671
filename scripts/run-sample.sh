#!/usr/bin/env bash
# Builds TarvikValidate alone (the program preset: build/program/TarvikValidate) and runs it on
# copies of the bundled samples in a fresh temporary folder, which it removes when it ends, so
# that it can be run again and again: one protected file keyed by a SHA-1, one by a SHA-512, then
# a cryptogram. Prints one line while it builds, and the build's output only when the build fails.
# Installs what building the program takes and is missing, and nothing else: a compiler, CMake,
# Ninja, OpenSSL's headers and go-md2man (scripts/install-deps.sh --program, from
# debian/control).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --program
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "building…"
if ! { cmake --preset program && cmake --build --preset program; } \
       >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "The build failed" >&2
  exit 1
fi
program=$PWD/build/program/TarvikValidate

for algorithm in sha1 sha512; do
  mkdir "$work/$algorithm"
  cp "samples/$algorithm/report.rcc" "$work/$algorithm/"
  hash=$(cat "samples/$algorithm/hash.txt")
  echo
  echo "\$ TarvikValidate report.rcc $hash    # in $work/$algorithm"
  (cd "$work/$algorithm" && "$program" report.rcc "$hash")
  if ! cmp -s "$work/$algorithm/report" samples/report.txt; then
    echo "The clear file $work/$algorithm/report differs from samples/report.txt" >&2
    exit 1
  fi
  echo "(the clear file report equals samples/report.txt)"
done
echo
echo "\$ TarvikValidate -a password"
"$program" -a password
echo
echo "The program is $program; the copies in $work are removed now."
