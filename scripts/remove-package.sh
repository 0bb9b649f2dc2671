#!/usr/bin/env bash
# Removes the package tarvikvalidate with apt, as root or through sudo. Changes nothing when it is
# not installed.
#
#   scripts/remove-package.sh
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=scripts/cache.sh
source "$here/cache.sh"
if [ $# -ne 0 ]; then
  echo "usage: $0" >&2
  exit 2
fi
if ! dpkg-query -W -f='${Status}' tarvikvalidate 2>/dev/null | grep -q 'install ok installed'; then
  echo "tarvikvalidate is not installed"
  exit 0
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tarvikvalidate >/dev/null
echo "Removed tarvikvalidate"
