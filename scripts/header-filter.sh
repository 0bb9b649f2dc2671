# shellcheck shell=bash
# The header filter that scripts/lint.sh gives clang-tidy, in a file of its own so that a test
# can check it without running a lint. Sourced.

# regexLiteral TEXT: prints TEXT as an extended regular expression that matches TEXT alone, every
# character that such an expression treats specially escaped with a backslash.
regexLiteral() {
  # shellcheck disable=SC2016 # the $ is one of the characters to escape, not an expansion
  printf '%s' "$1" | sed 's/[][\.*^$()+?{}|]/\\&/g'
}

# headerFilter ROOT FOLDER...: prints the extended regular expression that matches the path of a
# file below ROOT/FOLDER/, for any of the FOLDERs, and no other path. clang-tidy looks for the
# filter anywhere in a header's path, which is absolute when the compiler found the header through
# an absolute path: unanchored, a folder name would also match the same name higher up, where
# the clone itself or another project's headers lie (`src/` in /home/me/src/clone/...).
headerFilter() {
  local root folder folders=()
  root=$(regexLiteral "${1%/}")
  shift
  for folder in "$@"; do folders+=("$(regexLiteral "$folder")"); done
  local IFS='|'
  printf '^%s/(%s)/\n' "$root" "${folders[*]}"
}
