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

# The library is built so that nothing outside the program can change what it computes: on
# Windows its compiled-in folders would lie on the current drive, where any user can usually make
# them, and a configuration there could load DLLs into the program. `no-autoload-config`: no
# configuration file is read unless the program asks for one, which it never does (the library
# would also read one to look up an object name it does not know by itself, which the program
# never does either; the end-to-end suite checks under Wine that a configuration given through
# OPENSSL_CONF changes nothing). `no-dso` (which also drops loadable modules and the FIPS module)
# and `no-engine`: no provider or engine is ever loaded from a folder; the algorithms are built
# in. The compiled-in folders (OPENSSLDIR, MODULESDIR, ENGINESDIR) are then read by nothing; they
# are still fixed, under an administrator-only folder, instead of naming the cache of the machine
# that built the library, which reaches the cache through DESTDIR.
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
