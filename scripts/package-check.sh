#!/usr/bin/env bash
# Builds the packages (scripts/build-package.sh: the .deb and its -dbgsym with dpkg-buildpackage,
# the unit tests included, and the .tar.gz) and checks the Debian ones as Debian checks its own:
# lintian shows its errors, warnings and notes (-I, the pedantic ones too), and an error or a
# warning not overridden (debian/tarvikvalidate.lintian-overrides, each tag with its reason) fails
# the check; blhc must find every hardening flag on every compiler
# and linker line of the build's log; hardening-check must find the hardening in the program; the
# autopkgtest (debian/tests) installs the package and runs the installed program on the samples;
# then the check itself runs the installed TarvikValidate from PATH on a copy of the bundled SHA-1
# sample, reads its manual page, and removes the package again, whatever step fails. A
# tarvikvalidate package installed before it ran is installed again at the end, from its own .deb
# (see findInstalledDeb). Needs root or sudo; installs lintian, blhc, autopkgtest, man-db and
# devscripts when they are missing. CONTRIBUTING.md says what a run costs.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/cache.sh
source scripts/cache.sh
# shellcheck source=scripts/source-files.sh
source scripts/source-files.sh
scripts/install-deps.sh lintian blhc autopkgtest man-db devscripts

isInstalled() { dpkg-query -W -f='${Status}' tarvikvalidate 2>/dev/null | grep -q 'install ok installed'; }

# Prints a .deb of the installed tarvikvalidate: one with its version, its architecture and its
# very files (the md5sums dpkg recorded at installation), among the packages built in build/, the
# copies that scripts/install-package.sh keeps, and apt's own downloads. Fails when there is none.
findInstalledDeb() {
  local installed candidate
  installed=$(dpkg-query -W -f='${Version} ${Architecture}' tarvikvalidate)
  for candidate in build/*/tarvikvalidate_*.deb "$tarvikCache"/packages/tarvikvalidate_*.deb \
                   /var/cache/apt/archives/tarvikvalidate_*.deb; do
    [ -f "$candidate" ] || continue
    [ "$(dpkg-deb --show --showformat='${Version} ${Architecture}' "$candidate")" = "$installed" ] ||
      continue
    if dpkg-deb --ctrl-tarfile "$candidate" | tar -xOf - ./md5sums |
         cmp -s - "$(dpkg-query --control-path tarvikvalidate md5sums)"; then
      printf '%s\n' "$candidate"
      return 0
    fi
  done
  return 1
}

work=$(mktemp -d)
before=
wasAuto=
replaced=
if isInstalled; then
  # The build below may write over the very .deb that was installed: keep a copy first.
  if ! before=$(findInstalledDeb); then
    echo "tarvikvalidate $(dpkg-query -W -f='${Version}' tarvikvalidate) is installed, and no .deb" \
         "with its files was found to install it again after the check; remove it first" >&2
    rm -rf "$work"
    exit 1
  fi
  echo "tarvikvalidate $(dpkg-query -W -f='${Version}' tarvikvalidate) is installed (from" \
       "$before); it will be installed again at the end"
  mkdir "$work/before"
  cp "$before" "$work/before/"
  before=$work/before/$(basename "$before")
  wasAuto=$(apt-mark showauto tarvikvalidate)
fi
restore() {
  if [ -n "$replaced" ] && isInstalled; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tarvikvalidate >/dev/null
  fi
  if [ -n "$replaced" ] && [ -n "$before" ]; then
    scripts/install-package.sh "$before"
    [ -z "$wasAuto" ] || "${sudo[@]}" apt-mark auto tarvikvalidate >/dev/null
  fi
  rm -rf "$work"
}
trap restore EXIT

deb=$(scripts/build-package.sh | tail -n 1)
changes=${deb%.deb}.changes
echo "lintian $(basename "$changes") (the .deb and its -dbgsym):"
# The pipeline's status is lintian's (pipefail; the filter's own is always 0). Lintian 2.116 fails
# on the tags it is asked to show overridden too, so the overridden ones are not shown.
if ! lintian -I --pedantic --fail-on error,warning "$changes" 2>&1 |
  { grep -v 'running with root privileges' || true; }; then
  echo "lintian found errors or warnings in $changes" >&2
  exit 1
fi

# Every flag of hardening=+all but -fPIE, which Debian's gcc applies without being asked.
log=${deb%.deb}.build
echo "blhc $(basename "$log"):"
blhc --debian --all "$log" || { echo "blhc found a compiler or linker line without Debian's flags" >&2; exit 1; }

# hardening-check also reports what bookworm's build flags do not ask for (stack clash
# protection, control-flow integrity); those lines are shown, not required.
dpkg-deb -x "$deb" "$work/unpacked"
hardening=$(hardening-check "$work/unpacked/usr/bin/TarvikValidate" || true)
echo "$hardening"
for feature in 'Position Independent Executable' 'Stack protected' 'Fortify Source functions' \
               'Read-only relocations' 'Immediate binding'; do
  if ! grep -q "^ $feature: yes" <<<"$hardening"; then
    echo "hardening-check: the program lacks \"$feature\"" >&2
    exit 1
  fi
done

replaced=yes
echo "autopkgtest (debian/tests), on this machine:"
copySources "$work/source"
"${sudo[@]}" autopkgtest -q -B "$deb" "$work/source" -- null ||
  { echo "The autopkgtest of $deb failed" >&2; exit 1; }
scripts/install-package.sh "$deb"
mkdir "$work/sample"
cp samples/sha1/report.rcc "$work/sample/"
hash=$(cat samples/sha1/hash.txt)
output=$(cd "$work/sample" && env PATH=/usr/bin:/bin TarvikValidate report.rcc "$hash")
expected='Validating hash
Hash value is correct
Decrypting file report.rcc
Decryption to report complete
Validate processing completed successfully'
if [ "$(tail -n +3 <<<"$output")" != "$expected" ] || ! cmp -s "$work/sample/report" samples/report.txt; then
  echo "The installed TarvikValidate did not validate the sample:" >&2
  echo "$output" >&2
  exit 1
fi
if ! man -P cat TarvikValidate 2>/dev/null | grep -q 'PROTECTED FILE FORMAT'; then
  echo "The manual page TarvikValidate(1) is not installed" >&2
  exit 1
fi
echo "The installed $(command -v TarvikValidate) validated and decrypted the sample; man TarvikValidate works."
