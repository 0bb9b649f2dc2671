#!/usr/bin/env bash
# Fails on code that clang-format would change or that clang-tidy (.clang-tidy) finds fault with:
# every source and every header of the project's folders, the fuzz targets and the Windows half
# (checked for the mingw-w64 target against its headers) included, and nothing outside the clone,
# wherever it lies. Prints the findings only. Installs the clang tools, the mingw-w64 compiler,
# and what the tests and the benchmark need to be configured, when they are missing.
set -euo pipefail
# The folder without symbolic links, as the compiler names the files it opens: the header filter
# is matched against those names.
cd -P "$(dirname "$0")/.."
# shellcheck source=scripts/header-filter.sh
source scripts/header-filter.sh
# The lint preset configures everything: the tests, the benchmarks and the fuzz targets.
scripts/install-deps.sh --tests libbenchmark-dev clang clang-tidy clang-format \
  g++-mingw-w64-x86-64-posix

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
# The Windows half of the platform layer is checked for its own target, against its headers.
mapfile -t units < <(git ls-files '*.cpp' |
  grep -v -e '^src/platform/windows/' -e '^tests/unit/platform/windows/')
# The Windows half as the program has it; then with the failures that only its unit tests build
# in (faults.cpp exists for them alone), and those tests.
mapfile -t windowsUnits < <(git ls-files 'src/platform/windows/*.cpp' |
  grep -v -x 'src/platform/windows/faults.cpp')
mapfile -t windowsTests < <(git ls-files 'src/platform/windows/faults.cpp' \
  'tests/unit/platform/windows/*.cpp')
# Findings in a header count in every top folder that holds sources (src, tests, bench, fuzz,
# tools), and in no folder outside the clone, whatever folders lie above it.
mapfile -t folders < <(printf '%s\n' "${sources[@]}" | sed -n 's|/.*||p' | sort -u)
filter=$(headerFilter "$PWD" "${folders[@]}")

# clang's tally of what it found ("12 warnings generated.") is noise next to the findings.
withoutTally() {
  "$@" 2>&1 | { grep -v -E '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$' || true; }
  return "${PIPESTATUS[0]}"
}

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

cmake --preset lint >/dev/null
# clang-tidy would check a file the build does not compile with the flags of a neighbour.
for unit in "${units[@]}"; do
  if ! grep -q -F "\"file\": \"$PWD/$unit\"" build/lint/compile_commands.json; then
    echo "The lint preset does not compile $unit, so it cannot be checked" >&2
    exit 1
  fi
done
echo "clang-tidy: ${#units[@]} files, headers matching $filter"
withoutTally xargs -P "$(nproc)" -n 4 clang-tidy -p build/lint --quiet --header-filter="$filter" \
  < <(printf '%s\n' "${units[@]}")

# The mingw-w64 C++ headers, without the compiler's own ones, which only gcc understands.
mapfile -t mingwHeaders < <(x86_64-w64-mingw32-g++-posix -E -x c++ - -v </dev/null 2>&1 |
  sed -n '/#include <...> search starts here:/,/End of search list\./s/^ //p' |
  grep -v -E '/include(-fixed)?$')
mingwHeaders+=(/usr/x86_64-w64-mingw32/include)
windowsFlags=(--target=x86_64-w64-mingw32 -std=c++17 -I"$PWD/src" -DWIN32_LEAN_AND_MEAN -DNOMINMAX
  -nostdinc++ "${mingwHeaders[@]/#/-isystem}")
echo "clang-tidy for Windows: ${#windowsUnits[@]} files, then ${#windowsTests[@]} with the test-only failures"
withoutTally clang-tidy --quiet --header-filter="$filter" "${windowsUnits[@]/#/$PWD/}" -- \
  "${windowsFlags[@]}"
# The unit tests take GoogleTest's sources, as the Windows build does (libgtest-dev brings them);
# the bundled sample's bytes, which the build gives them, are no matter to the checks.
gtest=/usr/src/googletest
withoutTally clang-tidy --quiet --header-filter="$filter" "${windowsTests[@]/#/$PWD/}" -- \
  "${windowsFlags[@]}" -I"$PWD/tests" -isystem"$gtest/googletest/include" \
  -isystem"$gtest/googlemock/include" -DTARVIK_WINDOWS_FAULTS -DTARVIK_SAMPLE_PROTECTED='""' \
  -DTARVIK_SAMPLE_HASH='""' -DTARVIK_SAMPLE_CLEAR='""'
