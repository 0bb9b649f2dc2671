#!/usr/bin/env bash
# Runs the README's quick start (scripts/run-sample.sh), then its test command (scripts/test.sh),
# on a new user's machine rather than the developer's: a fresh Debian 12 root that mmdebstrap
# makes of the packages every Debian system has (priority required, the variant minbase), with
# the security and point-release updates, holding a copy of the clone's files
# (scripts/source-files.sh). Each must pass there, and install what it names and what that
# depends on, and nothing else: the quick start what building the program takes, the test command
# what the tests need too (debian/control's Build-Depends, scripts/build-depends.sh, and strace);
# neither the developer's toolchain (clang and its tools, Google Benchmark). Prints what each
# installed. Commands run in the root as root, with /proc, /sys, /dev/pts and /dev/shm mounted in
# a mount namespace of their own, the root itself a mount point, as on a machine. Needs root;
# installs mmdebstrap when it is missing. CONTRIBUTING.md says what a run costs.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/source-files.sh
source scripts/source-files.sh
# shellcheck source=scripts/build-depends.sh
source scripts/build-depends.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "$0 makes a root file system and mounts in it: run it as root" >&2
  exit 1
fi
scripts/install-deps.sh mmdebstrap

work=$(mktemp -d)
# --one-file-system: what a killed mmdebstrap left mounted in the root is not removed through it.
trap 'rm -rf --one-file-system "$work"' EXIT
root=$work/root
mirror=http://deb.debian.org
echo "Making a fresh Debian 12 root (mmdebstrap --variant=minbase bookworm)" >&2
start=$SECONDS
mmdebstrap --quiet --variant=minbase bookworm "$root" \
  "deb $mirror/debian bookworm main" "deb $mirror/debian bookworm-updates main" \
  "deb $mirror/debian-security bookworm-security main"
echo "(the root: $((SECONDS - start)) seconds, $(chroot "$root" dpkg-query -W | wc -l) packages)" >&2
copySources "$root/root/tarvikvalidate"

# inRoot COMMAND: runs the shell command COMMAND in the clone's copy in the root, as root.
inRoot() {
  unshare --mount --pid --fork sh -ec '
    root=$1
    mount --make-rprivate /
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
    mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
    mount -t tmpfs tmpfs "$root/dev/shm"
    exec chroot "$root" env -i HOME=/root TERM=dumb \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      bash -c "cd /root/tarvikvalidate && $2"' sh "$root" "$1"
}
installed() { chroot "$root" dpkg-query -W -f='${Package}\n' | sort; }
# planned PACKAGE...: what apt would install in the root for PACKAGE..., those included.
planned() {
  chroot "$root" apt-get install -s --no-install-recommends "$@" | sed -n 's/^Inst \([^ ]*\) .*/\1/p' |
    sort
}
chroot "$root" apt-get update -q >/dev/null

control=debian/control
mapfile -t quickStart < <(buildDepends "$control" nocheck | grep -vx debhelper-compat)
mapfile -t testCommand < <(buildDepends "$control" | grep -vx debhelper-compat)
testCommand+=(strace python3-fusepy)
toolchain=(clang clang-14 clang-tidy clang-format libclang-rt-14-dev libbenchmark-dev)
failed=0
# check NAME COMMAND FORBIDDEN PACKAGE...: runs COMMAND in the root; it must pass and install
# exactly PACKAGE... and what apt installs with them, none of FORBIDDEN (a list of names).
check() {
  local name=$1 command=$2 forbidden=$3
  shift 3
  local before after expected added stray
  before=$(installed)
  expected=$(planned "$@")
  echo "--- $name in the fresh root: $command" >&2
  start=$SECONDS
  inRoot "$command" || { echo "$name failed in the fresh root" >&2; exit 1; }
  after=$(installed)
  added=$(comm -13 <(echo "$before") <(echo "$after"))
  echo "$name installed $(wc -w <<<"$added") packages in $((SECONDS - start)) seconds, for $*:"
  echo "$added" | paste -sd ' ' | fold -s -w 98 | sed 's/^/  /'
  if [ "$added" != "$expected" ]; then
    echo "$name installed otherwise than what it names needs: apt's plan for $* was" >&2
    echo "$expected" | paste -sd ' ' >&2
    failed=1
  fi
  stray=$(grep -xF -f <(tr ' ' '\n' <<<"$forbidden") <<<"$after" || true)
  if [ -n "$stray" ]; then
    echo "$name installed $(echo $stray), which it does not need" >&2
    failed=1
  fi
}
check "The quick start" scripts/run-sample.sh "${toolchain[*]} libgtest-dev strace" "${quickStart[@]}"
check "The test command" scripts/test.sh "${toolchain[*]}" "${testCommand[@]}"
[ "$failed" -eq 0 ] || exit 1
echo "On a fresh Debian 12 root, the quick start and the test command passed with what they name."
