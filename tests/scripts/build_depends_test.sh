#!/usr/bin/env bash
# scripts/build-depends.sh reads a control file's Build-Depends as dpkg-checkbuilddeps does:
# continuation lines joined, versions and architecture qualifiers dropped, the first of
# alternatives, and build-profile restrictions met or not by the profiles active. On the project's
# own debian/control, scripts/install-deps.sh asks for the program's build alone what the tests'
# build asks for less what only the tests need, and never for debhelper but to build the package.
#
#   tests/scripts/build_depends_test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$(cd "$1" && pwd)
# shellcheck source=tests/scripts/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# shellcheck source=scripts/build-depends.sh
source "$scripts/build-depends.sh"

printf '%s\n' 'Source: example' 'Section: utils' \
  'Build-Depends: debhelper-compat (= 13), cmake (>= 3.25),' \
  $'\tninja-build | make, libfoo-dev:native [amd64 arm64], libbar|libbaz,' \
  '               libgtest-dev <!nocheck>,' \
  '               only-cross <cross>, cross-or-stage <cross> <stage1>,' \
  '               not-cross-checked <!cross !nocheck>,' \
  'Standards-Version: 4.6.2' '' 'Package: example' 'Depends: not-a-build-dependency' >"$work/control"
while IFS='|' read -r profiles expected; do
  # shellcheck disable=SC2086 # the profiles are a list
  got=$(buildDepends "$work/control" $profiles | paste -sd ' ')
  [ "$got" = "$expected" ] || fail "profiles \"$profiles\": got \"$got\", expected \"$expected\""
done <<'TABLE'
|debhelper-compat cmake ninja-build libfoo-dev libbar libgtest-dev not-cross-checked
nocheck|debhelper-compat cmake ninja-build libfoo-dev libbar
cross|debhelper-compat cmake ninja-build libfoo-dev libbar libgtest-dev only-cross cross-or-stage
stage1 nocheck|debhelper-compat cmake ninja-build libfoo-dev libbar cross-or-stage
TABLE
printf 'Source: example\n\nPackage: example\n' >"$work/none"
if buildDepends "$work/none" >/dev/null 2>&1; then fail "a control file without Build-Depends was read"; fi

# What install-deps.sh asks apt for, on the project's control file, with nothing installed:
# dpkg-query finds nothing, apt-get writes what it is asked to install and plans nothing.
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
cat >"$work/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
[[ " $* " != *" -s "* ]] || printf '%s\n' "${@:3}" | grep -vx -- -s >"$ASKED"
STANDIN
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
asked() {
  env PATH="$work/bin:$PATH" ASKED="$work/asked" bash "$scripts/install-deps.sh" "$@" >/dev/null 2>&1
  sort "$work/asked"
}
program=$(asked --program)
tests=$(asked --tests)
package=$(asked --package)
checkless=$(DEB_BUILD_PROFILES=nocheck asked --package)
tools=$(asked --program strace)
control=$scripts/../debian/control
testOnly=$(buildDepends "$control" | grep -vxF -f <(buildDepends "$control" nocheck) | sort)
[ -n "$program" ] && [ -n "$testOnly" ] || fail "nothing asked for: $program / $testOnly"
[ "$tests" = "$(sort <<<"$program"$'\n'"$testOnly")" ] ||
  fail "--tests asked for $(echo $tests), not the program's build and the tests' needs"
! grep -qx debhelper <<<"$program$tests" && ! grep -qx debhelper-compat <<<"$program$tests$package" ||
  fail "debhelper asked for outside the package's build"
[ "$package" = "$(sort <<<"$tests"$'\n'debhelper)" ] || fail "--package asked for $(echo $package)"
[ "$checkless" = "$(sort <<<"$program"$'\n'debhelper)" ] ||
  fail "--package with the profile nocheck asked for $(echo $checkless)"
[ "$tools" = "$(sort <<<"$program"$'\n'strace)" ] || fail "--program strace asked for $(echo $tools)"
exit "$status"
