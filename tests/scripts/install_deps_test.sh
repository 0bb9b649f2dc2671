#!/usr/bin/env bash
# scripts/install-deps.sh reads apt's plan from a simulation, tells new packages from upgrades of
# installed ones and removals, and carries out only a plan that leaves installed packages as they
# are, unless upgrades are allowed; with nothing missing it prints nothing and runs no apt-get.
# apt-get, dpkg-query and sudo are stand-ins here that change nothing: the simulation's output is
# canned, as a Debian 12 machine printed it.
#
#   tests/scripts/install_deps_test.sh SCRIPTS_DIR
set -euo pipefail
# The caller's own choice (CI allows upgrades) must not decide the cases below.
unset TARVIK_ALLOW_UPGRADES
scripts=$(cd "$1" && pwd)
# shellcheck source=tests/scripts/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# What apt-get printed for lintian and devscripts, shortened: two new packages, two upgrades.
cat >"$work/upgrades" <<'EOF'
NOTE: This is only a simulation!
      apt-get needs root privileges for real execution.
      Keep also in mind that locking is deactivated,
      so don't depend on the relevance to the real current situation!
Reading package lists...
Building dependency tree...
Reading state information...
The following NEW packages will be installed:
  devscripts lintian
The following packages will be upgraded:
  perl perl-base
2 upgraded, 2 newly installed, 0 to remove and 166 not upgraded.
Inst perl [5.36.0-7+deb12u2] (5.36.0-7+deb12u4 Debian-Security:12/oldstable-security [amd64]) []
Inst perl-base [5.36.0-7+deb12u2] (5.36.0-7+deb12u4 Debian-Security:12/oldstable-security [amd64]) []
Conf perl-base (5.36.0-7+deb12u4 Debian-Security:12/oldstable-security [amd64]) []
Inst devscripts (2.23.4+deb12u2 Debian:12.15/oldstable [amd64])
Inst lintian (2.116.3+deb12u1 Debian:12.15/oldstable [all])
Conf perl (5.36.0-7+deb12u4 Debian-Security:12/oldstable-security [amd64])
Conf devscripts (2.23.4+deb12u2 Debian:12.15/oldstable [amd64])
Conf lintian (2.116.3+deb12u1 Debian:12.15/oldstable [all])
EOF
grep -v -e '^Inst perl' -e 'upgraded' -e '^  perl' "$work/upgrades" >"$work/new-only"
{
  cat "$work/new-only"
  echo 'Remv libfoo1:s390x [1:2.0-1] [libbar:s390x ]'
} >"$work/removal"
# Where apt is set to purge what it removes (APT::Get::Purge), a removal is printed as "Purg".
sed 's/^Remv /Purg /' "$work/removal" >"$work/purge"

# The parsing alone.
# shellcheck source=scripts/apt-plan.sh
source "$scripts/apt-plan.sh"
expected='replace perl 5.36.0-7+deb12u2 5.36.0-7+deb12u4
replace perl-base 5.36.0-7+deb12u2 5.36.0-7+deb12u4
new devscripts 2.23.4+deb12u2
new lintian 2.116.3+deb12u1'
[ "$(aptPlan <"$work/upgrades")" = "$expected" ] ||
  fail "the plan read from the simulation: $(aptPlan <"$work/upgrades")"
expected='new devscripts 2.23.4+deb12u2
new lintian 2.116.3+deb12u1
remove libfoo1:s390x 1:2.0-1'
[ "$(aptPlan <"$work/removal")" = "$expected" ] ||
  fail "the plan with a removal: $(aptPlan <"$work/removal")"
[ "$(aptPlan <"$work/purge")" = "$expected" ] ||
  fail "the plan with a purge: $(aptPlan <"$work/purge")"

# The stand-ins: dpkg-query finds the packages of INSTALLED installed, apt-get writes its
# arguments to the log and prints SIMULATION when asked to simulate, sudo marks the log and runs
# its command.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
package=${!#}
if [[ " $INSTALLED " == *" $package "* ]]; then printf 'install ok installed'; else exit 1; fi
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$LOG"
if [[ " $* " == *" -s "* ]]; then cat "$SIMULATION"; fi
EOF
cat >"$work/bin/sudo" <<'EOF'
#!/usr/bin/env bash
printf 'sudo ' >>"$LOG"
exec "$@"
EOF
chmod +x "$work/bin/"*

# run NAME SIMULATION [VARIABLE=VALUE...]: runs the script for lintian and devscripts, with
# perl installed, leaving its status, standard output, standard error and apt-get's log in
# $work/NAME.*.
run() {
  local name=$1 simulation=$2
  shift 2
  : >"$work/$name.log"
  local result=0
  env PATH="$work/bin:$PATH" INSTALLED="perl perl-base" LOG="$work/$name.log" \
    SIMULATION="$work/$simulation" "$@" bash "$scripts/install-deps.sh" lintian devscripts perl \
    >"$work/$name.out" 2>"$work/$name.err" || result=$?
  echo "$result" >"$work/$name.status"
}
# What changes the machine goes through sudo unless the test runs as root; the simulation never.
sudo=
[ "$(id -u)" -eq 0 ] || sudo='sudo '
installed() { grep -q -E "^${sudo}apt-get install .* -y" "$work/$1.log"; }

# Nothing missing: nothing printed, apt-get never run.
: >"$work/nothing.log"
env PATH="$work/bin:$PATH" INSTALLED="lintian devscripts" LOG="$work/nothing.log" \
  bash "$scripts/install-deps.sh" lintian devscripts >"$work/nothing.out" 2>&1 ||
  fail "with nothing missing, the script failed"
[ ! -s "$work/nothing.out" ] || fail "with nothing missing, the script printed: $(cat "$work/nothing.out")"
[ ! -s "$work/nothing.log" ] || fail "with nothing missing, the script ran $(cat "$work/nothing.log")"

# New packages alone: the plan is printed and carried out.
run new new-only
[ "$(cat "$work/new.status")" = 0 ] || fail "new packages alone were refused: $(cat "$work/new.err")"
installed new || fail "new packages alone were not installed: $(cat "$work/new.log")"
grep -q -x '  2 new packages:' "$work/new.err" || fail "the plan of new packages: $(cat "$work/new.err")"
expected="${sudo}apt-get update -q
apt-get install --no-install-recommends lintian devscripts -s
${sudo}apt-get install --no-install-recommends lintian devscripts -y -q"
[ "$(cat "$work/new.log")" = "$expected" ] ||
  fail "apt-get was run otherwise than expected: $(cat "$work/new.log")"
[ ! -s "$work/new.out" ] || fail "the script printed to standard output: $(cat "$work/new.out")"

# Upgrades: refused, naming them and the way to allow them; nothing installed.
run refused upgrades
[ "$(cat "$work/refused.status")" != 0 ] || fail "a plan with upgrades was carried out"
! installed refused || fail "a plan with upgrades was carried out: $(cat "$work/refused.log")"
grep -q -F 'perl 5.36.0-7+deb12u2 -> 5.36.0-7+deb12u4' "$work/refused.err" ||
  fail "the plan does not show the upgrade of perl: $(cat "$work/refused.err")"
grep -q -F 'upgrades installed packages (perl perl-base)' "$work/refused.err" ||
  fail "the refusal does not name perl and perl-base: $(cat "$work/refused.err")"
grep -q -F 'TARVIK_ALLOW_UPGRADES=1' "$work/refused.err" ||
  fail "the refusal does not say how to allow upgrades: $(cat "$work/refused.err")"

# Upgrades allowed: carried out. Any other value allows nothing.
run allowed upgrades TARVIK_ALLOW_UPGRADES=1
[ "$(cat "$work/allowed.status")" = 0 ] || fail "allowed upgrades were refused: $(cat "$work/allowed.err")"
installed allowed || fail "allowed upgrades were not installed: $(cat "$work/allowed.log")"
run yes upgrades TARVIK_ALLOW_UPGRADES=yes
! installed yes || fail "TARVIK_ALLOW_UPGRADES=yes allowed upgrades"

# A removal: refused, even with upgrades allowed.
run removal removal TARVIK_ALLOW_UPGRADES=1
[ "$(cat "$work/removal.status")" != 0 ] || fail "a plan with a removal was carried out"
! installed removal || fail "a plan with a removal was carried out: $(cat "$work/removal.log")"
grep -q -F 'removes installed packages (libfoo1:s390x)' "$work/removal.err" ||
  fail "the refusal does not name the package removed: $(cat "$work/removal.err")"
run purge purge TARVIK_ALLOW_UPGRADES=1
! installed purge || fail "a plan with a purge was carried out: $(cat "$work/purge.log")"
exit "$status"
