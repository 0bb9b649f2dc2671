#!/usr/bin/env bash
# Prepares this Debian machine to build and test the Windows program: the mingw-w64 cross
# compiler, Wine, the installer's tools, and a static OpenSSL for 64-bit Windows built from
# Debian's source package. The built OpenSSL is kept in a cache folder named after its version, so
# only the first run on a machine pays for it; so are OpenSSL's licence and copyright notices from
# that very source, which the packages carry. Prints the folder of the notices, then the OpenSSL
# prefix as its last line.
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=scripts/cache.sh
source "$here/cache.sh"

"$here/install-deps.sh" g++-mingw-w64-x86-64-posix wine64 dpkg-dev make perl zip googletest \
  go-md2man groff-base wixl msitools faketime strip-nondeterminism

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
# The texts that travel with the library: its licence, the copyright notice of its README and
# Debian's copyright file. An entry of its own, so that the library's entry stays as it was made.
keepOpensslNotices() {
  apt-get source -q --download-only "openssl=$version" >&2
  mkdir src entry
  # The upstream tarball's top-level files and Debian's copyright file; nothing needs unpacking
  # whole.
  tar -xzf openssl_*.orig.tar.gz -C src --strip-components=1 --wildcards \
    --no-wildcards-match-slash '*/LICENSE.txt' '*/README.md'
  tar -xJf openssl_*.debian.tar.xz -C src debian/copyright
  cp src/LICENSE.txt entry/LICENSE.txt
  cp src/debian/copyright entry/debian-copyright
  # README.md's last section, "Copyright", up to the links that follow it.
  sed -n '/^Copyright$/,/^<!--/p' src/README.md | sed '$d' >entry/README-copyright.txt
  grep -q 'OpenSSL Project' entry/README-copyright.txt ||
    { echo "OpenSSL's README.md has no copyright notice where it had" >&2; return 1; }
  printf '%s\n' "$version" >entry/version
}
cacheEntry "openssl-notices-$version" keepOpensslNotices
cacheEntry "openssl-mingw64-selfcontained-$version" buildOpenssl
