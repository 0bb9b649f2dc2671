#!/usr/bin/env bash
# Installs DEB, or the .deb that scripts/build-package.sh makes when none is given, with apt, as
# root or through sudo.
#
#   scripts/install-package.sh [DEB]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(scripts/build-package.sh | tail -n 1)}
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing $deb"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$(realpath "$deb")" >/dev/null
