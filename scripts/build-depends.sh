# shellcheck shell=bash
# Reading what building takes from debian/control, the one list of it, for scripts/install-deps.sh,
# in a file of its own so that a test can feed it a control file. Sourced.

# buildDepends CONTROL [PROFILE...]: prints the packages of CONTROL's Build-Depends field, one a
# line, in the field's order, as a build with the build profiles PROFILE... active needs them:
# without their versions and architecture qualifiers, the first of alternatives ("a | b"), and
# without those whose build-profile restrictions that build does not meet. A restriction is a
# list of formulas in angle brackets, of which one must hold: "<!nocheck>" holds unless the
# profile nocheck is active, "<cross nocheck>" when both are. Fails on a control file without the
# field.
buildDepends() {
  local control=$1
  shift
  local active=" $* " field= line reading=no relation package restrictions formula term holds kept
  # The field's first line and the lines that continue it, joined.
  while IFS= read -r line; do
    if [[ $line == Build-Depends:* ]]; then
      reading=yes
      field=${line#Build-Depends:}
    elif [ "$reading" = yes ] && [[ $line == [[:blank:]]* ]]; then
      field+=" $line"
    elif [ "$reading" = yes ]; then
      break
    fi
  done <"$control"
  [ -n "${field// /}" ] || { echo "$control has no Build-Depends field" >&2; return 1; }
  while IFS= read -r -d ',' relation; do
    relation=${relation%%|*}
    package=$(sed -E 's/^[[:space:]]+//; s/[[:space:]([<].*//; s/:[a-z]+$//' <<<"$relation")
    [ -n "$package" ] || continue
    restrictions=$(grep -oE '<[^>]*>' <<<"$relation" | tr -d '<>' || true)
    if [ -n "$restrictions" ]; then
      kept=no
      while read -r formula; do
        holds=yes
        for term in $formula; do
          if [[ $term == !* ]]; then
            [[ $active != *" ${term#!} "* ]] || holds=no
          else
            [[ $active == *" $term "* ]] || holds=no
          fi
        done
        [ "$holds" = no ] || kept=yes
      done <<<"$restrictions"
      [ "$kept" = yes ] || continue
    fi
    printf '%s\n' "$package"
  done <<<"$field,"
}
