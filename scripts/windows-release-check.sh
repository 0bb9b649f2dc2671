#!/usr/bin/env bash
# Checks the Windows release that `cmake --workflow --preset windows` made in build/windows/ as a
# Windows user gets it, with tools that share nothing with the build: the program's version
# resource and manifest (pefile), the same files in the .zip and the .msi, their licences, terms
# and sample, their text files, the Windows documents (plain text that speaks of Windows alone),
# the installer under Wine (install, a new console, README.txt's cmd examples as written, an
# upgrade, removal), the signing of a release with a throwaway certificate, and that the same
# build makes the same packages. Run by scripts/windows-test.sh after the end-to-end suite, in its Wine prefix; stops
# at the first difference, naming it.
#
#   scripts/windows-release-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh python3-pefile osslsigncode openssl unzip msitools

build=build/windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=tarvikvalidate-$version-win64
zip=$build/$name.zip
msi=$build/$name.msi
vendor="TarvikValidate maintainers"
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all WINEPREFIX=$PWD/$build/wine LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step() { printf -- '--- %s\n' "$*" >&2; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

step "The packages hold the same files"
unzip -q "$zip" -d "$work/zip"
files=$work/zip/$name
msiextract -C "$work/msi" "$msi" >/dev/null
# msiextract lays the files out under the installer's own folders, below Program Files.
diff -r "$files" "$work/msi/TarvikValidate" ||
  fail "the .msi does not install the .zip's files"
(cd "$build" && sha256sum --check --quiet SHA256SUMS.txt) || fail "SHA256SUMS.txt does not match"
[ "$(grep -c $'\r$' "$build/SHA256SUMS.txt")" = 2 ] || fail "SHA256SUMS.txt has not two lines ending in CR LF"
licences=(OpenSSL-LICENSE.txt OpenSSL-NOTICE.txt GCC-runtime.txt mingw-w64-runtime.txt)
documents=(README.txt TarvikValidate.txt RELEASE-NOTES.txt TERMS.txt)
for file in TarvikValidate.exe "${documents[@]}" samples/report.rcc samples/hash.txt \
            "${licences[@]/#/LICENSES/}"; do
  [ -s "$files/$file" ] || fail "$file is missing or empty"
done
[ "$(find "$files" -type f | wc -l)" = $((3 + ${#documents[@]} + ${#licences[@]})) ] ||
  fail "the packages hold other files than these: $(cd "$files" && find . -type f)"
cmp "$files/samples/report.rcc" samples/sha1/report.rcc || fail "samples\\report.rcc is not the sample"
[ "$(tr -d '\r' <"$files/samples/hash.txt")" = "$(cat samples/sha1/hash.txt)" ] ||
  fail "samples\\hash.txt is not the sample's hash"

step "The program's version resource and manifest (pefile), the installer's version"
changelogVersion=$(dpkg-parsechangelog -S Version)
[ "$version" = "${changelogVersion%-*}" ] ||
  fail "the build's version $version is not debian/changelog's ${changelogVersion%-*}"
/usr/bin/python3 scripts/windows-pe-check.py "$files/TarvikValidate.exe" "$version" "$vendor"
msiVersion=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductVersion\t//p')
[ "$msiVersion" = "$version" ] || fail "the installer's ProductVersion is $msiVersion, not $version"

step "The licences of what is linked in"
# requireText FILE PHRASE...: FILE holds every PHRASE.
requireText() {
  local file=$1
  shift
  for phrase in "$@"; do
    grep -qF -- "$phrase" "$files/$file" || fail "$file does not say \"$phrase\""
  done
}
requireText LICENSES/OpenSSL-LICENSE.txt "Apache License" "Version 2.0, January 2004"
requireText LICENSES/OpenSSL-NOTICE.txt "The OpenSSL Project" "Apache License 2.0" \
  "Upstream-Name: OpenSSL"
requireText LICENSES/GCC-runtime.txt "libstdc++.a" "GCC RUNTIME LIBRARY EXCEPTION" \
  "GNU General Public License"
requireText LICENSES/mingw-w64-runtime.txt "libmingwex.a" "the mingw-w64 project" \
  "winpthreads" "Redistributions in binary form must reproduce"
# What debian/copyright says, in plain words, and where the other parts' licences are.
requireText TERMS.txt "Copyright 2026 $vendor. All rights reserved." "proprietary" \
  "only as its owners have agreed with you in writing" "No other licence is granted" \
  "$(sed -n 's/^ //p' debian/copyright | head -n 1)" "${licences[@]}"

step "Text files: CR LF line ends, plain ASCII or UTF-8 with a byte-order mark"
byteOrderMark=$'\xef\xbb\xbf'
while IFS= read -r -d '' text; do
  file=${text#"$files/"}
  if LC_ALL=C grep -q -e $'[^\r]$' -e '^$' "$text" || [ -n "$(tail -c 2 "$text" | tr -d '\r\n')" ]; then
    fail "$file has a line that does not end in CR LF"
  fi
  if LC_ALL=C grep -q '[^[:print:][:space:]]' "$text"; then
    [ "$(head -c 3 "$text")" = "$byteOrderMark" ] || fail "$file is not ASCII and has no byte-order mark"
    iconv -f UTF-8 -t UTF-8 "$text" >/dev/null || fail "$file is not UTF-8"
  fi
done < <(find "$files" -name '*.txt' -print0)

step "The Windows documents: plain text about Windows alone"
# Linux's internals and words, which mean nothing on Windows or are not true there, and Markdown,
# which Notepad shows as it is written (the backtick is PowerShell's in README.txt).
internals=(O_TMPFILE '/proc\b' '/sys\b' /dev/ chattr '[Ww]ine\b' strace statfs renameat2
           RENAME_NOREPLACE '\bSIG[A-Z]+\b' ulimit umask inode glibc posix_spawn tmpfs FUSE qemu
           apt-get '\b[Ss]ignal' '\b[Dd]umpable' '\b[Cc]ore-file' '\b[Kk]ill' '\bLinux\b' '\bhidden\b'
           Debian debhelper dbgsym '\*\*' '\|---' '^#+ ')
for document in "${documents[@]}"; do
  LC_ALL=C grep -q '[^[:print:][:space:]]' "$files/$document" && fail "$document is not plain ASCII"
  if grep -nE "$(IFS='|' && echo "${internals[*]}")" "$files/$document" >&2; then
    fail "$document speaks of Linux or is Markdown"
  fi
  [ "$document" = README.txt ] || ! grep -n '`' "$files/$document" >&2 ||
    fail "$document has Markdown's backticks"
done
readme=$files/README.txt
requireText README.txt "%ERRORLEVEL%" "\$LASTEXITCODE" "cmd" "PowerShell" \
  "C:\\Program Files\\TarvikValidate\\" "msiexec /i $name.msi" "msiexec /x $name.msi" \
  "This build is unsigned" "SHA256SUMS.txt" "certutil -hashfile $name.msi SHA256" \
  "Get-FileHash $name.msi" "It does not prove who made the file" "report.txt.rcc" \
  "ren REPORT.RCC report.rcc" "chcp 65001" "[Console]::OutputEncoding" "UTF-16" \
  "TarvikValidate -a 'pa\$ss'" 'TarvikValidate -a "pa^ss"'
grep -q "This build is signed" "$readme" && fail "the unsigned build's README says it is signed"
requireText TarvikValidate.txt "SYNOPSIS" "EXIT STATUS" ".NAME.<random>.partial" "32,000" \
  "Access is denied" "0xC000013A"
grep -q "TARVIKVALIDATE(1)" "$files/TarvikValidate.txt" && fail "TarvikValidate.txt has a manual page's heading"
requireText RELEASE-NOTES.txt "$version ("

step "The installer under Wine: install, a new console, README.txt's examples, an upgrade, removal"
installed="$WINEPREFIX/drive_c/Program Files/TarvikValidate"
entry="C:\\Program Files\\TarvikValidate\\"
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstallKeys='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
# A newer version of the same installer: another version and product code, the same upgrade code.
# Windows Installer compares the first three parts of a version. The product code is fixed, so
# that a later run can remove what a run that stopped half-way left installed.
IFS=. read -r major minor patch <<<"$version"
sed -e "s/Version=\"$version\"/Version=\"$major.$minor.$((patch + 1))\"/" \
    -e 's/<Product Id="[^"]*"/<Product Id="0C5E2B7A-4D19-4F3B-A8E6-71D2C9B04F58"/' \
    "$build/TarvikValidate.wxs" >"$work/newer.wxs"
cp -r "$files" "$work/newer"
packaging/windows/make-msi.sh "$work/newer.wxs" "$work/newer" 0 "$work/newer.msi"
productCode() { msiinfo export "$1" Property | sed -n 's/^ProductCode\t\([^\r]*\).*/\1/p'; }
oldCode=$(productCode "$msi")
newCode=$(productCode "$work/newer.msi")

msiexec() { "$wine64" msiexec "$@" /qn; }
# What PATH's entries are, one a line, once the processes started so far have ended.
pathEntries() {
  "$wineserver" -w
  "$wine64" reg query "$environment" /v PATH | tr -d '\r' |
    sed -n 's/^ *PATH *REG_[A-Z_]*SZ *//p' | tr ';' '\n'
}
entryCount() { pathEntries | grep -cxF -- "$entry" || true; }
isRegistered() { "$wine64" reg query "$uninstallKeys\\$1" >/dev/null 2>&1; }
# writePath: PATH's entries, one a line on standard input, less the empty ones. Wine's msiexec
# takes the folder out of PATH but leaves the ";" before it, and Wine's cmd stops looking through
# PATH at an empty entry (Windows skips it): PATH is written back without empty entries before
# each install, so that a prefix installed into before serves again.
writePath() {
  local entries
  entries=$(grep -v '^$' | paste -sd ';')
  "$wine64" reg add "$environment" /v PATH /t REG_EXPAND_SZ /d "$entries" /f >/dev/null
}
# An earlier run that stopped half-way may have left either installed, or the entry alone.
msiexec /x "$work/newer.msi" >/dev/null 2>&1 || true
msiexec /x "$msi" >/dev/null 2>&1 || true
pathEntries | grep -vxF -- "$entry" | writePath
before=$(pathEntries)

msiexec /i "$msi" || fail "msiexec /i $name.msi failed"
diff -r "$files" "$installed" || fail "the installed files are not the .zip's"
[ "$(entryCount)" = 1 ] || fail "PATH has not one entry $entry: $(pathEntries | tr '\n' ';')"
isRegistered "$oldCode" || fail "Windows Installer does not list $oldCode"
# A new console: the processes before it have ended, and it reads PATH as the installer left it.
mkdir "$work/elsewhere"
output=$(cd "$work/elsewhere" && "$wine64" cmd /c TarvikValidate -a password | tr -d '\r') ||
  fail "TarvikValidate -a password, found through PATH, failed"
banner='^TarvikValidate  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$'
if ! [[ "$(sed -n 1p <<<"$output")" =~ $banner ]] ||
   [ "$(sed -n '2,$p' <<<"$output")" != $'================================\nU/lsH4q3r8aKRsg6e7ARwA==' ]; then
  fail "TarvikValidate -a password printed: $output"
fi

# README.txt's cmd examples, as written, in the installed program's folders: a scratch folder
# stands for C:\Users\me.
/usr/bin/python3 scripts/readme-examples.py batch "$readme" "$work/examples.bat"
mkdir "$work/me"
(cd "$work/me" && "$wine64" cmd /c "$(sed 's|/|\\|g; s|^|Z:|' <<<"$work/examples.bat")") \
  >"$work/examples.out" 2>&1 || true
/usr/bin/python3 scripts/readme-examples.py compare "$readme" "$work/examples.out" ||
  fail "README.txt's examples print otherwise under Wine"

msiexec /x "$msi" || fail "msiexec /x $name.msi failed"
[ ! -e "$installed" ] || fail "msiexec /x left $installed"
[ "$(entryCount)" = 0 ] || fail "msiexec /x left $entry in PATH"
[ "$(pathEntries | grep -v '^$')" = "$before" ] || fail "msiexec /x changed PATH's other entries"
isRegistered "$oldCode" && fail "Windows Installer still lists $oldCode"

pathEntries | writePath
msiexec /i "$msi" || fail "msiexec /i $name.msi failed"
msiexec /i "$work/newer.msi" || fail "the newer installer failed"
isRegistered "$oldCode" && fail "the newer installer left the older version installed"
isRegistered "$newCode" || fail "Windows Installer does not list the newer version"
[ -s "$installed/TarvikValidate.exe" ] || fail "the upgrade removed the program"
[ "$(entryCount)" = 1 ] || fail "PATH has not one entry $entry after the upgrade"
msiexec /x "$work/newer.msi" || fail "msiexec /x of the newer version failed"
[ ! -e "$installed" ] || fail "msiexec /x left $installed after the upgrade"
[ "$(entryCount)" = 0 ] || fail "msiexec /x left $entry in PATH after the upgrade"

step "Signing with a throwaway certificate leaves the unsigned files as they are"
openssl req -x509 -newkey rsa:3072 -nodes -days 1 -subj "/CN=TarvikValidate throwaway signer" \
  -addext extendedKeyUsage=codeSigning -keyout "$work/key.pem" -out "$work/certificate.pem" \
  2>/dev/null
unsigned=("$zip" "$msi" "$build/TarvikValidate.exe" "$build/SHA256SUMS.txt")
sha256sum "${unsigned[@]}" >"$work/unsigned.sums"
scripts/sign-windows.sh "$work/certificate.pem" "$work/key.pem"
sha256sum --check --quiet "$work/unsigned.sums" || fail "signing changed the unsigned files"
signed=$build/signed
# verifySigned FILE: FILE's signature verifies against the throwaway certificate.
verifySigned() {
  osslsigncode verify -CAfile "$work/certificate.pem" -in "$1" >"$work/verify.log" 2>&1 ||
    { cat "$work/verify.log" >&2; fail "the signature of $1 does not verify"; }
}
unzip -q "$signed/$name.zip" -d "$work/signed-zip"
msiextract -C "$work/signed-msi" "$signed/$name.msi" >/dev/null
for file in "$signed/TarvikValidate.exe" "$signed/$name.msi" \
            "$work/signed-zip/$name/TarvikValidate.exe" \
            "$work/signed-msi/TarvikValidate/TarvikValidate.exe"; do
  verifySigned "$file"
done
osslsigncode verify -CAfile "$work/certificate.pem" -in "$zip" >/dev/null 2>&1 &&
  fail "osslsigncode verifies what was never signed"
osslsigncode verify -CAfile "$work/certificate.pem" -in "$files/TarvikValidate.exe" >/dev/null 2>&1 &&
  fail "the unsigned program has a signature"
diff -r "$work/signed-zip/$name" "$work/signed-msi/TarvikValidate" ||
  fail "the signed .msi does not install the signed .zip's files"
if ! grep -q "This build is signed" "$work/signed-zip/$name/README.txt" ||
   grep -q "This build is unsigned" "$work/signed-zip/$name/README.txt"; then
  fail "the signed release's README does not say it is signed"
fi
(cd "$signed" && sha256sum --check --quiet SHA256SUMS.txt) || fail "the signed SHA256SUMS.txt does not match"

step "The same build makes the same program and packages"
cp "${unsigned[@]}" "$work/"
rm "$build/TarvikValidate.exe"
cmake --build --preset windows --target TarvikValidate >/dev/null
cpack --preset windows >/dev/null
for file in "${unsigned[@]}"; do
  cmp "$file" "$work/$(basename "$file")" || fail "$file came out different"
done
echo "The Windows release passed its checks" >&2
