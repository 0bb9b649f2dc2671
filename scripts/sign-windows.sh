#!/usr/bin/env bash
# Signs the Windows release with Authenticode (osslsigncode), once `cmake --workflow --preset
# windows` (or scripts/windows-test.sh) has made the unsigned one in build/windows/. The unsigned
# files are left exactly as they are: they are what the build reproduces, and a signature, made
# with a key the build never sees, is added to copies. Writes into build/windows/signed/:
#
# - TarvikValidate.exe, signed;
# - the .zip and the .msi again, with the same files as the unsigned ones but the signed program
#   and the signed release's README (which says it is signed), the .msi itself signed too;
# - SHA256SUMS.txt of the .zip and the .msi, with CR LF line ends as the unsigned one has.
#
#   scripts/sign-windows.sh CERTIFICATE KEY [TIMESTAMP_URL]
#
# CERTIFICATE is the signer's certificate with its chain, KEY its private key (PEM or DER files;
# a key with a passphrase is not read). TIMESTAMP_URL, an RFC 3161 time-stamping service, makes
# the signatures outlive the certificate; without it they are valid while the certificate is.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 CERTIFICATE KEY [TIMESTAMP_URL]" >&2
  exit 2
fi
certificate=$(realpath "$1")
key=$(realpath "$2")
timestamp=${3:-}
cd "$(dirname "$0")/.."
scripts/install-deps.sh osslsigncode zip unzip wixl msitools faketime

build=build/windows
zips=("$build"/tarvikvalidate-*-win64.zip)
if [ ${#zips[@]} -ne 1 ] || [ ! -f "${zips[0]}" ]; then
  echo "No single unsigned .zip in $build: run scripts/windows-test.sh first" >&2
  exit 1
fi
zip=${zips[0]}
name=$(basename "$zip" .zip)
msi=$build/$name.msi
for needed in "$msi" "$build/TarvikValidate.wxs" "$build/README-signed.txt"; do
  [ -f "$needed" ] || { echo "$needed is missing: run scripts/windows-test.sh first" >&2; exit 1; }
done
releaseTime=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)

signed=$build/signed
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$signed"
mkdir -p "$signed"

# sign IN OUT: IN's Authenticode signature, written to OUT.
sign() {
  osslsigncode sign -certs "$certificate" -key "$key" -h sha256 -n TarvikValidate \
    ${timestamp:+-ts "$timestamp"} -in "$1" -out "$2" >&2
}

unzip -q "$zip" -d "$work"
folder=$work/$name
sign "$folder/TarvikValidate.exe" "$work/TarvikValidate.exe"
mv -f "$work/TarvikValidate.exe" "$folder/TarvikValidate.exe"
cp "$build/README-signed.txt" "$folder/README.txt"
cp "$folder/TarvikValidate.exe" "$signed/TarvikValidate.exe"

# The same layout and times as the unsigned .zip.
find "$folder" -exec touch -h -d "@$releaseTime" {} +
(cd "$work" && find "$name" -print | LC_ALL=C sort | zip -q -X -@ "$work/$name.zip")
mv "$work/$name.zip" "$signed/$name.zip"
packaging/windows/make-msi.sh "$build/TarvikValidate.wxs" "$folder" "$releaseTime" \
  "$work/$name.msi"
sign "$work/$name.msi" "$signed/$name.msi"

(cd "$signed" && sha256sum "$name.zip" "$name.msi" | sed 's/$/\r/' >SHA256SUMS.txt)
echo "Signed: $signed/TarvikValidate.exe, $signed/$name.zip, $signed/$name.msi, $signed/SHA256SUMS.txt" >&2
