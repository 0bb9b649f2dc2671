#!/usr/bin/env bash
# Builds the packages, checks the .deb with lintian (an error fails the check; warnings and notes
# are printed), installs it, runs the installed TarvikValidate from PATH on a copy of the bundled
# SHA-1 sample, reads its manual page, and removes the package again, whatever step fails. Needs
# root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh lintian man-db
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

deb=$(scripts/build-package.sh | tail -n 1)
echo "lintian $(basename "$deb"):"
lintian --fail-on error --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true
[ "${PIPESTATUS[0]}" -eq 0 ] || { echo "lintian found errors in $deb" >&2; exit 1; }

work=$(mktemp -d)
cleanUp() {
  rm -rf "$work"
  if dpkg-query -W -f='${Status}' tarvikvalidate 2>/dev/null | grep -q 'install ok installed'; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tarvikvalidate >/dev/null
  fi
}
trap cleanUp EXIT
scripts/install-package.sh "$deb"

cp samples/sha1/report.rcc "$work/"
hash=$(cat samples/sha1/hash.txt)
output=$(cd "$work" && env PATH=/usr/bin:/bin TarvikValidate report.rcc "$hash")
expected='Validating hash
Hash value is correct
Decrypting file report.rcc
Decryption to report complete
Validate processing completed successfully'
if [ "$(tail -n +3 <<<"$output")" != "$expected" ] || ! cmp -s "$work/report" samples/report.txt; then
  echo "The installed TarvikValidate did not validate the sample:" >&2
  echo "$output" >&2
  exit 1
fi
if ! man -P cat TarvikValidate 2>/dev/null | grep -q 'PROTECTED FILE FORMAT'; then
  echo "The manual page TarvikValidate(1) is not installed" >&2
  exit 1
fi
echo "The installed $(command -v TarvikValidate) validated and decrypted the sample; man TarvikValidate works."
