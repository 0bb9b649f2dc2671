# shellcheck shell=bash disable=SC2034 # its variables serve the scripts that source it
# What the scripts that prepare a cross build share: apt without questions, `sudo` where not root,
# and the cache of what they download or build, with the one way an entry gets into it. Sourced;
# TARVIK_CACHE chooses the cache folder.

tarvikCache=${TARVIK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik}
export DEBIAN_FRONTEND=noninteractive
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# cacheEntry NAME MAKER [ARGUMENT...]: prints the path of the cache entry NAME, a folder. When the
# cache lacks it, first runs MAKER ARGUMENT... with a scratch folder as its working folder; MAKER
# leaves the entry there as the folder `entry`, which is then renamed into place. The scratch
# folder lies inside the cache, so the rename is atomic: an entry is whole or absent, whatever
# stops its making. MAKER prints to standard error only. Runs may make the same entry at once:
# the first to finish gives it its name, and the others use that entry and drop their own copy
# (the rename of a folder onto a folder that holds files fails, so no entry is ever replaced).
cacheEntry() {
  local name=$1
  shift
  if [ ! -d "$tarvikCache/$name" ]; then
    mkdir -p "$tarvikCache"
    cacheScratch=$(mktemp -d "$tarvikCache/.incomplete.XXXXXX")
    trap 'rm -rf "$cacheScratch"' EXIT
    (cd "$cacheScratch" && "$@")
    if ! mv -T "$cacheScratch/entry" "$tarvikCache/$name" 2>"$cacheScratch/rename-error"; then
      [ -d "$tarvikCache/$name" ] || { cat "$cacheScratch/rename-error" >&2; return 1; }
    fi
    rm -rf "$cacheScratch"
    trap - EXIT
  fi
  printf '%s\n' "$tarvikCache/$name"
}
