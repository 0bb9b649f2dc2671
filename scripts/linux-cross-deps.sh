#!/usr/bin/env bash
# Prepares this Debian machine to build and test the Linux program for ARCH: the cross compiler,
# qemu-user, GoogleTest's sources, and a target root holding Debian's own packages for ARCH, unpacked
# without installing them: OpenSSL, which the program links and runs against, and the C and C++
# runtime, whose symbols files give the .deb its dependencies. The root is kept in a cache folder
# named after the versions of OpenSSL and the C library, so only the first run on a machine
# downloads it. Prints the root as its last line.
#
#   scripts/linux-cross-deps.sh s390x|arm64
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=scripts/cache.sh
source "$here/cache.sh"

arch=${1:-}
case "$arch" in
  s390x) triplet=s390x-linux-gnu ;;
  arm64) triplet=aarch64-linux-gnu ;;
  *) echo "usage: $0 s390x|arm64" >&2; exit 2 ;;
esac

"$here/install-deps.sh" "g++-$triplet" qemu-user-static googletest cmake ninja-build go-md2man dpkg-dev \
  file

packages=(libssl3 libssl-dev libc6 libstdc++6 libgcc-s1)
if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  "${sudo[@]}" dpkg --add-architecture "$arch"
fi
# Each package's version as apt-get would download it, or nothing when the archive offers none.
declare -A version
candidates() {
  apt-cache policy "${packages[@]/%/:$arch}" 2>/dev/null |
    awk '/^[^ ]/ {sub(/:.*/, ""); package = $0} $1 == "Candidate:" && $2 != "(none)" {print package, $2}'
}
readVersions() {
  local package candidate
  version=()
  while read -r package candidate; do version[$package]=$candidate; done < <(candidates)
}
readVersions
if [ ${#version[@]} -ne ${#packages[@]} ]; then
  "${sudo[@]}" apt-get update -q >&2
  readVersions
fi
for package in "${packages[@]}"; do
  [ -n "${version[$package]:-}" ] || { echo "Debian's archive offers no $package:$arch" >&2; exit 1; }
done

unpackRoot() {
  echo "Unpacking Debian's ${packages[*]} for $arch" >&2
  local package deb wanted=()
  for package in "${packages[@]}"; do wanted+=("$package:$arch=${version[$package]}"); done
  # As root, apt would warn that its download user cannot write here, then download as root.
  apt-get download -q -o APT::Sandbox::User="$(id -un)" "${wanted[@]}" >&2
  mkdir -p entry/DEBIAN control
  for deb in ./*.deb; do
    dpkg-deb -x "$deb" entry
    dpkg-deb -e "$deb" "control/$(basename "$deb")"
  done
  # dpkg-shlibdeps takes the symbols files of a library it finds below this root, which is not
  # in dpkg's database, from the root's DEBIAN folder.
  cat control/*/symbols >entry/DEBIAN/symbols
  test -e "entry/usr/lib/$triplet/libcrypto.so" && test -e "entry/lib/$triplet/libc.so.6"
}
cacheEntry "linux-$arch-openssl-${version[libssl3]}-libc6-${version[libc6]}" unpackRoot
