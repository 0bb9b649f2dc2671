#!/usr/bin/env bash
# Cross-builds the Linux program for ARCH against Debian's own OpenSSL for ARCH, runs its unit
# tests under qemu-user and makes its .deb, then runs the end-to-end suite from this machine
# against it under qemu-user.
#
#   scripts/linux-cross-test.sh s390x|arm64
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:-}
case "$arch" in
  s390x | arm64) ;;
  *) echo "usage: $0 s390x|arm64" >&2; exit 2 ;;
esac
root=$(scripts/linux-cross-deps.sh "$arch" | tail -n 1)
export "TARVIK_SYSROOT_${arch^^}=$root"
build=build/linux-$arch

cmake --workflow --preset "linux-$arch"
deb=$(ls "$build"/tarvikvalidate_*_"$arch".deb)
dpkg-deb --field "$deb" Package Version Architecture Depends
if [ "$(dpkg-deb --field "$deb" Architecture)" != "$arch" ] ||
   [ "$(dpkg-deb --field "$deb" Version)" != "$(dpkg-parsechangelog -S Version)" ] ||
   ! dpkg-deb --field "$deb" Depends | grep -q 'libssl3 '; then
  echo "$deb is not the $arch package of debian/changelog's version depending on libssl3" >&2
  exit 1
fi

# The emulator command as the toolchain file made it (cmake/linux-cross.cmake), with the target's
# libraries copied into the build folder: the fault tests run the program as the user nobody, who
# cannot enter root's home, where the cache lies by default.
IFS=';' read -r -a emulator < <(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:INTERNAL=//p' "$build/CMakeCache.txt")
libraries=$PWD/$build/target-libraries
rm -rf "$libraries"
mkdir "$libraries"
for word in "${emulator[@]}"; do
  [[ $word != LD_LIBRARY_PATH=* ]] || cp -a "${word#LD_LIBRARY_PATH=}"/*.so.* "$libraries/"
done
chmod -R a+rX "$libraries"
# qemu-user passes the program's system calls to this machine's kernel one for one, so every
# end-to-end test, the fault tests with strace's injected faults included, runs.
scripts/e2e-against.sh '' "${emulator[@]/#LD_LIBRARY_PATH=*/LD_LIBRARY_PATH=$libraries}" \
  "$PWD/$build/TarvikValidate"
