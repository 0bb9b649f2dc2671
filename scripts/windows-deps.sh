#!/usr/bin/env bash
# Prepares this Debian machine to build and test the Windows program: the mingw-w64 cross
# compiler, Wine, and a static OpenSSL for 64-bit Windows built from Debian's source package.
# The built OpenSSL is kept in a cache folder named after its version, so only the first run on a
# machine pays for it. Prints the OpenSSL prefix as its last line.
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=scripts/cache.sh
source "$here/cache.sh"

"$here/install-deps.sh" g++-mingw-w64-x86-64-posix wine64 dpkg-dev make perl zip googletest groff-base

bookwormSource() { apt-cache madison openssl | awk -F' [|] ' '$3 ~ / bookworm\/main Sources/ {print $2}'; }
if [ -z "$(bookwormSource)" ]; then
  sources=/etc/apt/sources.list.d/debian.sources
  if [ -f "$sources" ]; then
    "${sudo[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' "$sources"
  else
    echo "deb-src http://deb.debian.org/debian bookworm main" |
      "${sudo[@]}" tee /etc/apt/sources.list.d/tarvik-deb-src.list >/dev/null
  fi
  "${sudo[@]}" apt-get update -q >&2
fi
version=$(bookwormSource | head -n 1)
[ -n "$version" ] || { echo "No OpenSSL source package for bookworm" >&2; exit 1; }

# The library is built so that the program depends on no file outside itself. Neither a
# configuration file (`no-autoload-config`: the library loads none unless the program asks, and it
# never does) nor a provider or engine from a folder (`no-dso`, which also drops loadable modules
# and the FIPS module; `no-engine`) can change what it computes. Windows has no administrator-owned
# place for such files that every user's run would see, and a folder on the current drive can
# usually be made by any user. The library's compiled-in folders (OPENSSLDIR, MODULESDIR,
# ENGINESDIR) are then read by nothing; they still lie under a fixed, administrator-only folder
# rather than the cache of the machine that built it, and the files reach the cache through DESTDIR.
installTop="C:/Program Files/OpenSSL"
buildOpenssl() {
  echo "Building OpenSSL $version for 64-bit Windows (a few minutes)" >&2
  apt-get source -q --download-only openssl/bookworm >&2
  dpkg-source -x --no-check openssl_*.dsc src >&2
  (cd src &&
     ./Configure mingw64 no-shared no-tests no-autoload-config no-dso no-engine \
       --cross-compile-prefix=x86_64-w64-mingw32- \
       --prefix="$installTop" --libdir=lib >&2 &&
     make -j"$(nproc)" build_libs >&2 &&
     make install_dev DESTDIR="$PWD/../staged/" >&2)
  mv -T "staged/$installTop" entry
}
cacheEntry "openssl-mingw64-selfcontained-$version" buildOpenssl
