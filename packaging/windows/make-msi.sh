#!/usr/bin/env bash
# Builds the Windows installer with wixl from the WiX source that CMake configured and from a
# folder that holds the files it installs, laid out as in the .zip. wixl 0.101 cannot write two
# things that this adds itself with msibuild:
#
# - the PATH entry: the Environment table and the standard actions that apply and remove it;
# - a package code (the summary's revision number) derived from the installer's inputs, instead of
#   a random one.
#
# The installer's times (the summary's, the files' in its cabinet) are TIME, seconds since the
# epoch, which the files in FOLDER take too: the same inputs make the same installer, in any time
# zone (faketime reads the time it is given, and the cabinet holds its files' times, as local
# times: both are UTC here).
#
#   packaging/windows/make-msi.sh WXS FOLDER TIME OUTPUT.msi
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: $0 WXS FOLDER TIME OUTPUT.msi" >&2
  exit 2
fi
wxs=$(realpath "$1")
folder=$2
time=$3
output=$(realpath "$4")

export TZ=UTC
built=$output.partial
trap 'rm -f "$built"' EXIT
find "$folder" -exec touch -h -d "@$time" {} +
# wixl 0.101 finds no file whose source is an absolute path: the sources are named from the folder.
(cd "$folder" &&
   faketime -f "@$(date -d "@$time" '+%Y-%m-%d %H:%M:%S')" \
     wixl --arch x64 --output "$built" "$wxs")

# Name: "=" sets the variable when the component is installed, "-" takes back what it added when
# the component is removed, "*" makes it the machine's variable, not the user's. Value: "[~];"
# first appends the folder to what PATH holds. The actions' places are those of the standard
# sequence: the entry is removed before the files are, and written after they are.
# shellcheck disable=SC2016 # the backquotes quote the SQL's names
msibuild "$built" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'Program')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)"

# The package code names one installer: derived from everything it is made of, so that another
# content gets another code.
digest=$( (cat "$wxs" && find "$folder" -type f -print0 | LC_ALL=C sort -z |
             xargs -0 sha256sum | sed "s|  $folder/|  |") | sha256sum)
packageCode=$(sed -E 's/^(.{8})(.{4}).(.{3}).(.{3})(.{12}).*/\1-\2-5\3-8\4-\5/' <<<"$digest" |
                tr a-f A-F)
summary=$(msiinfo suminfo "$built")
subject=$(sed -n 's/^Subject: //p' <<<"$summary")
author=$(sed -n 's/^Author: //p' <<<"$summary")
template=$(sed -n 's/^Template: //p' <<<"$summary")
msibuild "$built" -s "$subject" "$author" "$template" "{$packageCode}"
mv -f "$built" "$output"
trap - EXIT
