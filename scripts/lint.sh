#!/usr/bin/env bash
# Fails on code that clang-format would change or that clang-tidy (.clang-tidy) finds fault with:
# every source, the fuzz targets and the Windows half (checked for the mingw-w64 target against
# its headers) included. Prints the findings only. Installs the clang tools and the mingw-w64
# compiler when they are missing; a run took 10 minutes on an AMD EPYC whose 2 cores other builds
# shared.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang clang-tidy clang-format g++-mingw-w64-x86-64-posix

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
mapfile -t units < <(git ls-files '*.cpp' | grep -v -e '_windows\.cpp$')
mapfile -t windowsUnits < <(git ls-files '*_windows.cpp')

# clang's tally of what it found ("12 warnings generated.") is noise next to the findings.
withoutTally() {
  "$@" 2>&1 | { grep -v -E '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' || true; }
  return "${PIPESTATUS[0]}"
}

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

cmake --preset lint >/dev/null
echo "clang-tidy: ${#units[@]} files"
withoutTally xargs -P "$(nproc)" -n 4 clang-tidy -p build/lint --quiet < <(printf '%s\n' "${units[@]}")

# The mingw-w64 C++ headers, without the compiler's own ones, which only gcc understands.
mapfile -t mingwHeaders < <(x86_64-w64-mingw32-g++-posix -E -x c++ - -v </dev/null 2>&1 |
  sed -n '/#include <...> search starts here:/,/End of search list\./s/^ //p' |
  grep -v -E '/include(-fixed)?$')
mingwHeaders+=(/usr/x86_64-w64-mingw32/include)
echo "clang-tidy for Windows: ${#windowsUnits[@]} files"
withoutTally clang-tidy --quiet "${windowsUnits[@]}" -- --target=x86_64-w64-mingw32 -std=c++17 \
  -Isrc -DWIN32_LEAN_AND_MEAN -DNOMINMAX -nostdinc++ "${mingwHeaders[@]/#/-isystem}"
