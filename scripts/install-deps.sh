#!/usr/bin/env bash
# Installs, from Debian's archive, whatever is missing of what a build needs, as debian/control's
# Build-Depends names it, and of the packages named as arguments, as root or through sudo:
#
#   --program   what building the program takes: a compiler, CMake, Ninja and OpenSSL's headers
#               (Build-Depends less debhelper and less what only the tests need, <!nocheck>)
#   --tests     that and what the tests that the build registers need (Build-Depends less
#               debhelper)
#   --package   what dpkg-buildpackage needs to build the .deb: all of Build-Depends, less the
#               <!nocheck> ones when DEB_BUILD_PROFILES names the profile nocheck
#
# When nothing is missing it prints nothing and changes nothing. Otherwise it updates apt's
# package lists, prints apt's plan to standard error (what it would install, and what it would do
# to installed packages) and carries it out only when it leaves every installed package as it is.
# New packages may need newer versions of installed ones (lintian and devscripts may need a newer
# perl and perl-base than the machine has): such a plan is refused unless TARVIK_ALLOW_UPGRADES=1,
# as CI sets it on a machine of its own. A plan that removes a package is always refused: that is
# for a person to decide.
#
#   [TARVIK_ALLOW_UPGRADES=1] install-deps.sh [--program | --tests | --package] [PACKAGE...]
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=scripts/apt-plan.sh
source "$here/apt-plan.sh"
# shellcheck source=scripts/build-depends.sh
source "$here/build-depends.sh"

usage() {
  echo "usage: $0 [--program | --tests | --package] [PACKAGE...]" >&2
  exit 2
}
control=$here/../debian/control
mode=
case ${1:-} in
  --program | --tests | --package) mode=$1 && shift ;;
  -*) usage ;;
esac
# shellcheck disable=SC2086 # DEB_BUILD_PROFILES is a list separated by spaces
case $mode in
  --program) needed=$(buildDepends "$control" nocheck) ;;
  --tests) needed=$(buildDepends "$control") ;;
  --package) needed=$(buildDepends "$control" ${DEB_BUILD_PROFILES:-}) ;;
  *) needed= ;;
esac
# debhelper-compat is the compatibility level that debhelper provides, and only debian/rules
# uses debhelper.
if [ "$mode" = --package ]; then
  needed=$(sed 's/^debhelper-compat$/debhelper/' <<<"$needed")
else
  needed=$(grep -vx debhelper-compat <<<"$needed" || true)
fi
packages=()
[ -z "$needed" ] || mapfile -t packages <<<"$needed"
packages+=("$@")
[ ${#packages[@]} -gt 0 ] || usage
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Missing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# No questions: given through env, since sudo does not pass the environment on.
quiet=(env DEBIAN_FRONTEND=noninteractive)
"${sudo[@]}" "${quiet[@]}" apt-get update -q >&2

# The plan, from the lists just updated; a simulation needs no privileges and takes no lock.
install=(apt-get install --no-install-recommends "${missing[@]}")
if ! simulation=$("${install[@]}" -s 2>&1); then
  printf '%s\n' "$simulation" >&2
  echo "apt-get cannot install ${missing[*]}" >&2
  exit 1
fi
added=()
upgraded=()
upgrades=()
removed=()
while read -r step package old new; do
  case $step in
    new) added+=("$package") ;;
    replace)
      upgraded+=("$package")
      upgrades+=("$package $old -> $new")
      ;;
    remove) removed+=("$package") ;;
  esac
done < <(aptPlan <<<"$simulation")

{
  echo "apt's plan for ${install[*]}:"
  if [ ${#added[@]} -gt 0 ]; then
    echo "  ${#added[@]} new packages:"
    printf '%s\n' "${added[*]}" | fold -s -w 94 | sed 's/^/    /; s/ *$//'
  fi
  if [ ${#upgraded[@]} -gt 0 ]; then
    echo "  ${#upgraded[@]} installed packages upgraded:"
    printf '    %s\n' "${upgrades[@]}"
  fi
  if [ ${#removed[@]} -gt 0 ]; then
    echo "  ${#removed[@]} installed packages removed:"
    printf '    %s\n' "${removed[@]}"
  fi
} >&2

if [ ${#removed[@]} -gt 0 ]; then
  echo "Refused: the plan removes installed packages (${removed[*]}). Install ${missing[*]}" \
       "yourself if that is what you want." >&2
  exit 1
fi
if [ ${#upgraded[@]} -gt 0 ] && [ "${TARVIK_ALLOW_UPGRADES:-}" != 1 ]; then
  echo "Refused: the plan upgrades installed packages (${upgraded[*]}). Run again with" \
       "TARVIK_ALLOW_UPGRADES=1 in the environment to let the scripts upgrade them, or install" \
       "${missing[*]} yourself." >&2
  exit 1
fi
"${sudo[@]}" "${quiet[@]}" "${install[@]}" -y -q >&2
