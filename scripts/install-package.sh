#!/usr/bin/env bash
# Installs the package DEB with apt, as root or through sudo; without DEB, first builds the .deb
# with scripts/build-package.sh deb and installs that. Keeps a
# copy of the installed .deb in the cache (TARVIK_CACHE, ~/.cache/tarvik by default), from which
# scripts/package-check.sh installs it again after its own check.
#
#   scripts/install-package.sh [DEB]
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=scripts/cache.sh
source "$here/cache.sh"
if [ $# -gt 1 ]; then
  echo "usage: $0 [DEB]" >&2
  exit 2
fi
if [ $# -eq 1 ]; then
  deb=$(realpath "$1")
else
  echo "No .deb given: building one first (scripts/build-package.sh deb)"
  deb=$(realpath "$("$here/build-package.sh" deb | tail -n 1)")
fi
echo "Installing $deb"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
kept=$(realpath -m "$tarvikCache/packages/$(basename "$deb")")
if [ "$deb" != "$kept" ]; then
  mkdir -p "$tarvikCache/packages"
  cp "$deb" "$kept"
fi
