#!/usr/bin/env bash
# Cross-builds the Windows program (with OpenSSL linked in), runs its unit tests under Wine,
# makes the .zip, then runs the end-to-end suite from this machine against the .exe under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

TARVIK_OPENSSL_MINGW=$(scripts/windows-deps.sh | tail -n 1)
export TARVIK_OPENSSL_MINGW
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEDEBUG=-all WINEPREFIX=$PWD/build/windows/wine
mkdir -p "$WINEPREFIX"
"$wine64" wineboot --init >/dev/null 2>&1 || true  # the first start makes the prefix

cmake --workflow --preset windows

# The fault tests provoke faults in Linux's own ways (strace, tmpfs, another user, a FIFO) and run
# against the Linux build only, except the one whose outcome Windows decides differently.
TARVIK_PROGRAM_SYSTEM=windows scripts/e2e-against.sh \
  'InjectedFaults.*:FullDisk.*:AsAnotherUser.*:Faults.ProtectedFileThatIsAPipe*' \
  "$wine64" "$PWD/build/windows/TarvikValidate.exe"
