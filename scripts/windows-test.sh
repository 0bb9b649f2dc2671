#!/usr/bin/env bash
# Cross-builds the Windows program (with OpenSSL linked in), runs its unit tests under Wine,
# makes the .zip and the .msi, then runs the end-to-end suite from this machine against the .exe
# under Wine, and checks the release as a Windows user gets it (scripts/windows-release-check.sh).
# Installs the cross compiler, Wine and what building OpenSSL needs when they are missing, adds
# Debian's source packages to apt's sources when they are not there, and keeps the OpenSSL it
# builds in ~/.cache/tarvik/ (TARVIK_CACHE), so that only a first run builds it. CONTRIBUTING.md
# says what a run costs.
set -euo pipefail
cd "$(dirname "$0")/.."

deps=$(scripts/windows-deps.sh | tail -n 2)
TARVIK_OPENSSL_MINGW_NOTICES=$(head -n 1 <<<"$deps")
TARVIK_OPENSSL_MINGW=$(tail -n 1 <<<"$deps")
export TARVIK_OPENSSL_MINGW TARVIK_OPENSSL_MINGW_NOTICES
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEDEBUG=-all WINEPREFIX=$PWD/build/windows/wine
# Wine turns the command line's bytes into the UTF-16 a Windows program reads by the locale's
# character set; the tests' names are UTF-8, and any other locale would mangle them before the
# program sees them. C.UTF-8 is always there on Debian.
export LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
"$wine64" wineboot --init >/dev/null 2>&1 || true  # the first start makes the prefix

cmake --workflow --preset windows

# The program must name no folder of the machine that built it: its OpenSSL would look there for
# a configuration or modules if it looked anywhere (it is built to look nowhere).
source scripts/cache.sh
exe=build/windows/TarvikValidate.exe
for buildPath in "$tarvikCache" "$TARVIK_OPENSSL_MINGW" "$HOME" "$PWD"; do
  if strings "$exe" | grep -F -- "$buildPath" >&2; then
    echo "$exe names a folder of this machine: $buildPath" >&2
    exit 1
  fi
done

# The end-to-end suite is built for this machine; only the program it starts is the Windows one.
# Tests that steer the program in Linux's own ways skip themselves for it (strace, a forged /proc,
# resource limits, POSIX modes); a full tmpfs and another user are left out here, since Wine's own
# files would share their fate with the program's.
# Wine's server runs for the whole suite instead of starting with a run and ending a few seconds
# after it: a run that finds the server starting or ending can fail in Wine before the program
# starts (seen once in CI, a status of 1 from a run with its standard output closed).
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
"$wineserver" -k 2>/dev/null || true  # one that is still ending after the unit tests
"$wineserver" -w
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
TARVIK_PROGRAM_SYSTEM=windows scripts/e2e-against.sh 'Paths/FullDisk.*:AsAnotherUser.*' \
  "$wine64" "$PWD/build/windows/TarvikValidate.exe"
# The release check waits for the server to end between its steps.
"$wineserver" -k
"$wineserver" -w
trap - EXIT

scripts/windows-release-check.sh
