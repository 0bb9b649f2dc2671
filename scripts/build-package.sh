#!/usr/bin/env bash
# Builds the .tar.gz and .deb packages (the package workflow preset) and prints the path of the
# .deb it has just made as its last line, as CPack named it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
output=$(cmake --workflow --preset package)
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$output")
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  printf '%s\n' "$output" >&2
  echo "The package preset made no .deb" >&2
  exit 1
fi
echo "$deb"
