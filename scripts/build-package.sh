#!/usr/bin/env bash
# Builds the .tar.gz and .deb packages (the package workflow preset) with Debian's build flags and
# all of Debian's hardening, and prints the path of the .deb it has just made as its last line, as
# CPack named it. Installs the build tools that are missing (scripts/install-deps.sh); a first
# run builds in build/package/ for about half a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The flags Debian builds its own packages with: the stack protector, fortified libc calls,
# format-string checks, and relocations made read-only and bound at start (bindnow); gcc makes
# position-independent executables by default. Given on every run, so that a build folder
# configured before gets them too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
output=$(cmake --workflow --preset package)
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' <<<"$output")
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  printf '%s\n' "$output" >&2
  echo "The package preset made no .deb" >&2
  exit 1
fi
echo "$deb"
