#!/usr/bin/env bash
# Builds each release artefact a second time under other conditions and fails unless it comes out
# byte for byte the same, showing the difference with diffoscope:
#
#   deb      the .deb and its -dbgsym (scripts/build-package.sh deb, with nocheck)
#   tarball  the .tar.gz (scripts/build-package.sh tarball)
#   windows  TarvikValidate.exe, the .zip, the .msi and their SHA256SUMS.txt (the windows presets,
#            without the tests), unsigned: a signature holds the time it was made
#
# The first build is the one in the clone's build folder (build/debian, build/package,
# build/windows), as CI's earlier stages made it from the same commit; when a folder lacks its
# artefacts, that build is made first, as usual. The second is made in another copy of the clone's
# files (scripts/source-files.sh), at another path, and differs from the first as much as it can:
# another user and group (nobody, as root), umask 0027, the clock a year and more ahead (faketime,
# which leaves the files' times alone, as make and ninja need them),
# another SOURCE_DATE_EPOCH in the environment (the builds take the release's date from
# debian/changelog), another time zone, locale, HOME, PATH, host and domain name, kernel version
# (setarch --uname-2.6), and address-space layout randomisation off. The .deb and the .tar.gz
# built under umask 0027 must also hold every folder and program with mode 0755 and every other
# file with mode 0644. Both builds share the OpenSSL built for Windows (scripts/windows-deps.sh),
# which the second reads from a copy.
#
#   scripts/reproducible-check.sh [deb] [tarball] [windows]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/source-files.sh
source scripts/source-files.sh
kinds=("$@")
[ $# -gt 0 ] || kinds=(deb tarball windows)
for kind in "${kinds[@]}"; do
  case $kind in
    deb | tarball | windows) ;;
    *) echo "usage: $0 [deb] [tarball] [windows]" >&2; exit 2 ;;
  esac
done
scripts/install-deps.sh faketime diffoscope-minimal dpkg-dev

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Another user must reach the copy: the scratch folder is open to all, the copy theirs.
chmod 755 "$work"
second=$work/elsewhere/at/another/depth/tarvikvalidate
copySources "$second"
asUser=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work/elsewhere"
  asUser=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
  echo "Not root: the second build runs as $(id -un) too" >&2
fi

# varied COMMAND...: runs COMMAND in the second copy, under the second build's conditions.
varied() {
  local host=()
  # A host and domain name of its own: a namespace that only root can make.
  [ "$(id -u)" -ne 0 ] || host=(unshare --uts sh -c \
    'hostname tarvik-second-build && domainname tarvik-second-domain && exec "$@"' sh)
  (cd "$second" && umask 0027 &&
     env HOME=/nonexistent/second-build TZ=GMT-14 LC_ALL=C.UTF-8 LANG=C.UTF-8 \
       SOURCE_DATE_EPOCH=1234567890 PATH="$PATH:/nonexistent/second-path" \
       "${host[@]}" "${asUser[@]}" \
       env NO_FAKE_STAT=1 faketime '+400 days' setarch "$(uname -m)" --uname-2.6 -R "$@")
}

# compare FOLDER FILE...: each FILE of the first build's FOLDER equals the second's.
failed=0
compare() {
  local folder=$1 file
  shift
  for file in "$@"; do
    if cmp -s "$folder/$file" "$second/$folder/$file"; then
      echo "same: $folder/$file ($(sha256sum <"$folder/$file" | cut -c1-16)…)"
    else
      echo "DIFFERENT: $folder/$file" >&2
      diffoscope --text - --max-text-report-size 200000 "$folder/$file" "$second/$folder/$file" >&2 ||
        true
      failed=1
    fi
  done
}

# modesOf TARLIST: the entries of a `tar -tv` listing whose modes are not those a package gives.
wrongModes() {
  awk '($1 ~ /^d/ || $NF ~ /\/bin\/[^\/]+$/) && $1 != "drwxr-xr-x" && $1 != "-rwxr-xr-x" { print; next }
       $1 ~ /^-/ && $NF !~ /\/bin\/[^\/]+$/ && $1 != "-rw-r--r--" { print }'
}
checkModes() {
  local listing=$1 name=$2 wrong
  wrong=$(wrongModes <<<"$listing")
  if [ -n "$wrong" ]; then
    echo "$name, built under umask 0027, holds files with other modes than 0755 and 0644:" >&2
    echo "$wrong" >&2
    failed=1
  fi
}

for kind in "${kinds[@]}"; do
  start=$SECONDS
  case $kind in
    deb)
      version=$(dpkg-parsechangelog -S Version)
      arch=$(dpkg-architecture -q DEB_HOST_ARCH)
      debs=("tarvikvalidate_${version}_$arch.deb" "tarvikvalidate-dbgsym_${version}_$arch.deb")
      [ -f "build/debian/${debs[0]}" ] || scripts/build-package.sh deb >/dev/null
      echo "--- The .deb and its -dbgsym, built again" >&2
      varied env DEB_BUILD_OPTIONS=nocheck scripts/build-package.sh deb >/dev/null
      compare build/debian "${debs[@]}"
      checkModes "$(dpkg-deb -c "$second/build/debian/${debs[0]}")" "${debs[0]}"
      ;;
    tarball)
      version=$(dpkg-parsechangelog -S Version)
      tarball=tarvikvalidate-${version%-*}-Linux.tar.gz
      [ -f "build/package/$tarball" ] || scripts/build-package.sh tarball
      echo "--- The .tar.gz, built again" >&2
      varied scripts/build-package.sh tarball
      compare build/package "$tarball"
      checkModes "$(tar -tvzf "$second/build/package/$tarball")" "$tarball"
      ;;
    windows)
      deps=$(scripts/windows-deps.sh | tail -n 2)
      notices=$(head -n 1 <<<"$deps")
      openssl=$(tail -n 1 <<<"$deps")
      version=$(dpkg-parsechangelog -S Version)
      name=tarvikvalidate-${version%-*}-win64
      release=(TarvikValidate.exe "$name.zip" "$name.msi" SHA256SUMS.txt)
      # The Windows release, without the tests, from the OpenSSL and its notices given as $1, $2.
      buildWindows='TARVIK_OPENSSL_MINGW=$1 TARVIK_OPENSSL_MINGW_NOTICES=$2
        export TARVIK_OPENSSL_MINGW TARVIK_OPENSSL_MINGW_NOTICES
        cmake --preset windows -DTARVIK_BUILD_TESTS=OFF >/dev/null
        cmake --build --preset windows >/dev/null
        cpack --preset windows >/dev/null'
      [ -f "build/windows/$name.msi" ] || sh -ec "$buildWindows" sh "$openssl" "$notices"
      echo "--- The Windows release, built again" >&2
      mkdir "$work/openssl"
      cp -r "$openssl" "$work/openssl/library"
      cp -r "$notices" "$work/openssl/notices"
      chmod -R a+rX "$work/openssl"
      varied sh -ec "$buildWindows" sh "$work/openssl/library" "$work/openssl/notices"
      compare build/windows "${release[@]}"
      ;;
  esac
  echo "($kind: $((SECONDS - start)) seconds)" >&2
done
if [ "$failed" -ne 0 ]; then
  echo "The second build differs: the release is not reproducible" >&2
  exit 1
fi
echo "Every artefact built twice came out the same: ${kinds[*]}"
