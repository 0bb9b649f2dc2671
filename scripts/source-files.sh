# shellcheck shell=bash
# The clone's own files, as a build from another folder takes them. Sourced.

# copySources DEST: copies into the folder DEST the files of the clone as its working tree has
# them, edits included: those that git tracks or would track, not those it ignores (build/ among
# them); outside a git checkout, every file but build/. Run from the clone's top folder.
copySources() {
  local dest=$1
  mkdir -p "$dest"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do
        # A file deleted in the working tree but not yet in git's index is gone.
        [ ! -e "$file" ] || printf '%s\0' "$file"
      done |
      tar --null --files-from=- -cf - | tar -xf - -C "$dest"
  else
    tar --exclude=./build -cf - . | tar -xf - -C "$dest"
  fi
}
