#!/usr/bin/env bash
# Installs a configured and built tree below $DESTDIR with stripped programs
# (`make install`), or removes what the last install put there
# (`make uninstall`).
#   install.sh install|uninstall BUILD_DIR
#
# Two records in BUILD_DIR tell uninstall what to remove: CMake's
# install_manifest.txt, the installed files (without DESTDIR), and
# install_dirs.txt, the directories an install had to make (with DESTDIR),
# deepest first. Uninstall removes those files, then those directories that
# are left empty: never one that existed before or that holds other files.
set -euo pipefail
action=${1:-} build=${2:-}
if [[ $action != install && $action != uninstall ]] || [ -z "$build" ]; then
  echo "usage: $0 install|uninstall BUILD_DIR" >&2
  exit 2
fi
# Spelled one way, so that the records of an install match its uninstall.
destdir=${DESTDIR:+$(realpath -m -- "$DESTDIR")}
manifest=$build/install_manifest.txt
made_dirs=$build/install_dirs.txt

# The directories above each installed file, up to the root. (CMake ends
# its manifest without a line feed: the last line counts too.)
parents() {
  local path
  while IFS= read -r path || [ -n "$path" ]; do
    path=$destdir$path
    while path=$(dirname -- "$path") && [ "$path" != / ] && [ "$path" != . ]; do
      echo "$path"
    done
  done | LC_ALL=C sort -u
}

# The records belong to the user who built, also under sudo.
hand_to_builder() {
  chown --reference="$build" "$@" 2>/dev/null || true
}

install_tree() {
  # Which files an install puts where, learnt from an install into a scratch
  # root, so that the directories missing before the real install are known.
  local plan=$build/install-plan
  rm -rf "$plan"
  DESTDIR=$plan cmake --install "$build" >/dev/null
  rm -rf "$plan"
  local -a wanted
  mapfile -t wanted < <(parents <"$manifest")

  # Directories made by an earlier install into the same place stay ours.
  local dir
  local -a made=()
  [ -f "$made_dirs" ] && mapfile -t made <"$made_dirs"
  for dir in "${wanted[@]}"; do
    [ -d "$dir" ] || made+=("$dir")
  done

  DESTDIR=$destdir cmake --install "$build" --strip
  printf '%s\n' "${made[@]}" | grep -Fxf <(printf '%s\n' "${wanted[@]}") |
    LC_ALL=C sort -ru >"$made_dirs" || true
  hand_to_builder "$manifest" "$made_dirs"
}

uninstall_tree() {
  if [ ! -f "$manifest" ]; then
    echo "$0: $manifest is missing: nothing was installed from this build" >&2
    exit 1
  fi
  local path files=0 dirs=0
  while IFS= read -r path || [ -n "$path" ]; do
    path=$destdir$path
    if [ -e "$path" ] || [ -L "$path" ]; then
      rm -f -- "$path"
      echo "-- Removed: $path"
      files=$((files + 1))
    fi
  done <"$manifest"

  # Only the directories above the files just named: a record from an
  # install below another DESTDIR is not this one's.
  if [ -f "$made_dirs" ]; then
    local dir
    while IFS= read -r dir; do
      if [ -d "$dir" ] && rmdir -- "$dir" 2>/dev/null; then
        echo "-- Removed: $dir/"
        dirs=$((dirs + 1))
      fi
    done < <(parents <"$manifest" | grep -Fxf "$made_dirs" | LC_ALL=C sort -r)
  fi
  echo "removed $files files and $dirs directories below ${destdir:-/}"
}

case $action in
  install) install_tree ;;
  uninstall) uninstall_tree ;;
esac
