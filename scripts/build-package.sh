#!/usr/bin/env bash
# Builds the Linux packages of this machine's architecture, both by default:
#
# - deb: the .deb and its debug symbols (tarvikvalidate-dbgsym), the way Debian builds its own:
#   dpkg-buildpackage and debhelper (debian/rules), the unit tests included unless
#   DEB_BUILD_OPTIONS names nocheck. It builds in a copy of the clone's files (those git tracks or
#   would, as the working tree has them) in build/debian/tarvikvalidate-VERSION/, so that the
#   clone stays clean and the packages land in build/debian/, beside the build's log
#   (tarvikvalidate_VERSION_ARCH.build, which blhc reads); the log is shown when the build fails.
# - tarball: the .tar.gz (the package preset: CPack) in build/package/, with the same files built
#   the same way.
#
# Both with Debian's build flags and all of Debian's hardening. Prints the path of the .deb as its
# last line when it builds one. Installs what debian/control's Build-Depends names and is missing
# (scripts/install-deps.sh).
#
#   scripts/build-package.sh [deb] [tarball]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/source-files.sh
source scripts/source-files.sh
parts=("$@")
[ $# -gt 0 ] || parts=(deb tarball)
for part in "${parts[@]}"; do
  case $part in
    deb | tarball) ;;
    *) echo "usage: $0 [deb] [tarball]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh --package
# The flags Debian builds its own packages with: the stack protector, fortified libc calls,
# format-string checks, relocations made read-only and bound at start (bindnow), and the build
# folder left out of what the compiler writes (-ffile-prefix-map); gcc makes position-independent
# executables by default. debian/rules asks for the same.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

buildDeb() {
  local version arch out source log deb
  version=$(dpkg-parsechangelog -S Version)
  arch=$(dpkg-architecture -q DEB_HOST_ARCH)
  out=build/debian
  source=$out/tarvikvalidate-${version%-*}
  log=$out/tarvikvalidate_${version}_$arch.build
  rm -rf "$out"
  copySources "$source"
  echo "Building the .deb in $source (log: $log)" >&2
  if ! (cd "$source" && dpkg-buildpackage -us -uc -b -jauto) >"$log" 2>&1; then
    cat "$log" >&2
    echo "dpkg-buildpackage failed" >&2
    exit 1
  fi
  deb=$out/tarvikvalidate_${version}_$arch.deb
  if [ ! -f "$deb" ] || [ ! -f "$out/tarvikvalidate-dbgsym_${version}_$arch.deb" ]; then
    echo "dpkg-buildpackage made no $deb with its -dbgsym" >&2
    exit 1
  fi
  debPath=$deb
}

buildTarball() {
  local output
  echo "Building the .tar.gz in build/package" >&2
  # The build type of debhelper's builds, which adds no flags of its own to Debian's. Given on
  # every run, so that a build folder configured before gets them too.
  if ! output=$({ cmake --preset package -DCMAKE_BUILD_TYPE=None \
                    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
                    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" &&
                  cmake --build --preset package && cpack --preset package; } 2>&1); then
    printf '%s\n' "$output" >&2
    echo "The .tar.gz was not made" >&2
    exit 1
  fi
}

debPath=
for part in "${parts[@]}"; do
  case $part in
    deb) buildDeb ;;
    tarball) buildTarball ;;
  esac
done
[ -z "$debPath" ] || echo "$debPath"
