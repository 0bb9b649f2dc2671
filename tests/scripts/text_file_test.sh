#!/usr/bin/env bash
# cmake/text-file.cmake, as the packages use it: marked passages kept for the tags named and
# dropped for the others, indented markers in a list item included, one blank line left where a
# passage went; a kept passage's label for readers of both systems dropped, and no other text;
# sections chosen, renamed and raised a level; ASCII spellings, and a character without one refused; a byte-order mark only
# before text that is not ASCII; files joined, a preface wrapped, CR LF line ends.
#
#   tests/scripts/text_file_test.sh TEXT_FILE_CMAKE
set -euo pipefail
script=$(realpath "$1")
# shellcheck source=tests/scripts/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# convert NAME INPUT [OPTION...]: prints what text-file.cmake makes of INPUT (a printf format).
convert() {
  local name=$1 input=$2
  shift 2
  # shellcheck disable=SC2059 # the input is a printf format, for its escapes
  printf -- "$input" >"$work/$name.in"
  cmake -DSOURCE="$work/$name.in" -DOUTPUT="$work/$name.out" "$@" -P "$script" >/dev/null 2>&1 &&
    cat "$work/$name.out"
}
# expect NAME INPUT EXPECTED [OPTION...]: the conversion of INPUT is EXPECTED (printf formats).
expect() {
  local name=$1 input=$2 expected=$3
  shift 3
  local got
  got=$(convert "$name" "$input" "$@" | od -An -c) || { fail "$name: refused"; return; }
  # shellcheck disable=SC2059
  [ "$got" = "$(printf -- "$expected" | od -An -c)" ] || fail "$name: got$got"
}
# refuse NAME INPUT [OPTION...]: the conversion of INPUT fails.
refuse() {
  local name=$1 input=$2
  shift 2
  if convert "$name" "$input" "$@" >/dev/null; then fail "$name: not refused"; fi
}

passages='a\n\n<!-- linux -->\nL\n<!-- /linux -->\n<!-- windows -->\nW\n<!-- /windows -->\n\nb\n'
expect linux-kept "$passages" 'a\n\nL\n\nb\n' -DKEEP=linux
expect windows-kept "$passages" 'a\n\nW\n\nb\n' -DKEEP=windows
expect both-kept "$passages" 'a\n\nL\nW\n\nb\n' "-DKEEP=linux|windows"
expect none-kept "$passages" 'a\n\nb\n'
item='- x\n  says so.\n  <!-- linux -->\n  L\n  <!-- /linux -->\n  <!-- windows -->\n  W\n  <!-- /windows -->\n- y\n'
expect indented "$item" '- x\n  says so.\n  W\n- y\n' -DKEEP=windows
labelled='- a\n  <!-- windows -->\n  *On Windows:* W *On Windows:* x\n  <!-- /windows -->\n<!-- linux -->\n- *On Linux:* L\n<!-- /linux -->\n*On Linux:* b\n'
expect label-in-item "$labelled" '- a\n  W *On Windows:* x\n*On Linux:* b\n' -DKEEP=windows
expect label-alone "$labelled" '- a\n- L\n*On Linux:* b\n' -DKEEP=linux
sections='intro\n\n## A\n\na\n\n### A1\n\na1\n\n## B\n\nb\n'
expect chosen "$sections" 'intro\n\n## B\n\nb\n## A\n\na\n\n### A1\n\na1\n' "-DSECTIONS=## B|## A"
expect renamed-raised "$sections" 'intro\n\n# SEE\n\nb\n# A1\n\na1\n' \
  "-DSECTIONS=## B=## SEE|### A1" -DRAISE_HEADINGS=ON
expect label-in-definition 'T\n<!-- linux -->\n: *On Linux:* d\n<!-- /linux -->\n' 'T\n: d\n' -DKEEP=linux
refuse missing-section "$sections" "-DSECTIONS=## C"
refuse unpaired 'a\n<!-- linux -->\nL\n' -DKEEP=windows
expect ascii '6½ × 2 — ½ ≤ 3…\n' '6 1/2 x 2 -- 1/2 <= 3...\n' -DCHARACTERS=ASCII
refuse no-spelling 'a ☃\n' -DCHARACTERS=ASCII
expect bom 'Högskolan\n' '\357\273\277Högskolan\n' -DCHARACTERS=BOM
expect no-bom 'plain\n' 'plain\n' -DCHARACTERS=BOM
printf 'second\n' >"$work/second"
long=$(printf 'x%.0s' {1..75})
expect joined 'first\n\n\n' "one two\\r\\n$long\\r\\n\\r\\nfirst\\r\\n\\r\\nsecond\\r\\n" \
  "-DSOURCE=$work/joined.in|$work/second" -DLINE_ENDINGS=CRLF "-DPREFACE=one two $long"
exit "$status"
