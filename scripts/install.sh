#!/usr/bin/env bash
# Installs a configured and built tree below $DESTDIR with stripped programs
# (`make install`), or removes what an install put there (`make uninstall`).
#   install.sh install|uninstall BUILD_DIR
#
# BUILD_DIR/install_record.txt tells uninstall what is its own, for each
# DESTDIR installed into (the root, /, when none): every installed file with
# its SHA-256 checksum, every directory an install had to make, and every
# file an install moved aside. One tab-separated line each:
#   file   DESTDIR  CHECKSUM  PATH
#   dir    DESTDIR  -         PATH
#   aside  DESTDIR  ASIDE     PATH   (the file that stood at PATH is at ASIDE)
# PATH and ASIDE include DESTDIR.
#
# Install refuses to write over a file it did not install (one missing from
# the record, or changed since), unless REPLACE=1: each such file is then
# moved aside to <file>.before-cvsync, and put back by uninstall. Uninstall
# removes a recorded file only while it has its recorded checksum, says what
# it leaves, and then removes the directories an install made that are left
# empty: never one that existed before or that holds other files.
set -euo pipefail
action=${1:-} build=${2:-}
if [[ $action != install && $action != uninstall ]] || [ -z "$build" ]; then
  echo "usage: $0 install|uninstall BUILD_DIR" >&2
  exit 2
fi
# Spelled one way, so that an install's records match its uninstall.
destdir=${DESTDIR:+$(realpath -m -- "$DESTDIR")}
[ "$destdir" != / ] || destdir=
key=${destdir:-/}
if [[ $key == *[$'\t\n']* ]]; then
  echo "$0: DESTDIR holds a tab or line break, which the install record cannot hold" >&2
  exit 2
fi
manifest=$build/install_manifest.txt  # CMake's: the installed files, without DESTDIR
record=$build/install_record.txt
aside_suffix=.before-cvsync

# The directories above each installed file, up to the root. (CMake ends
# its manifest without a line feed: the last line counts too.)
parents() {
  local path
  while IFS= read -r path || [ -n "$path" ]; do
    while path=$(dirname -- "$path") && [ "$path" != / ] && [ "$path" != . ]; do
      echo "$path"
    done
  done | LC_ALL=C sort -u
}

checksum() {
  local sum
  sum=$(sha256sum <"$1") && echo "${sum%% *}"
}

# The record's lines for this DESTDIR (kind, checksum or aside, path), or
# those for the others (whole lines).
own_records() {
  [ -f "$record" ] || return 0
  KEY=$key awk -F '\t' '!/^#/ && $2 == ENVIRON["KEY"] { print $1 "\t" $3 "\t" $4 }' "$record"
}
other_records() {
  [ -f "$record" ] || return 0
  KEY=$key awk -F '\t' '!/^#/ && $2 != ENVIRON["KEY"]' "$record"
}

# The record's checksum of the file at $1, empty when it has none.
recorded_checksum() {
  own_records | FILE=$1 awk -F '\t' '$1 == "file" && $3 == ENVIRON["FILE"] { sum = $2 } END { print sum }'
}

# Whether the file at $1 is the one an install wrote there.
is_ours() {
  local sum
  [ -f "$1" ] && [ ! -L "$1" ] || return 1
  sum=$(recorded_checksum "$1")
  [ -n "$sum" ] && [ "$(checksum "$1")" = "$sum" ]
}

# Writes the record: the other DESTDIRs' lines, then this one's, read as
# own_records gives them from stdin.
write_record() {
  {
    echo "# kind	DESTDIR	checksum or aside	path (written by $0)"
    other_records
    KEY=$key awk -F '\t' 'NF { print $1 "\t" ENVIRON["KEY"] "\t" $2 "\t" $3 }'
  } >"$record.new"
  if ! grep -qv '^#' "$record.new"; then
    rm -f "$record" "$record.new"
  else
    mv -f "$record.new" "$record"
    # The record belongs to the user who built, also under sudo.
    chown --reference="$build" "$record" 2>/dev/null || true
  fi
}

install_tree() {
  # Which files an install puts where, learnt from an install into a scratch
  # root, so that what stands in their way and the directories missing
  # before the real install are known.
  local plan=$build/install-plan
  rm -rf "$plan"
  DESTDIR=$plan cmake --install "$build" >/dev/null
  rm -rf "$plan"
  local -a targets wanted
  targets=()
  local path
  while IFS= read -r path || [ -n "$path" ]; do targets+=("$destdir$path"); done <"$manifest"
  mapfile -t wanted < <(printf '%s\n' "${targets[@]}" | parents)

  local -a foreign=()
  for path in "${targets[@]}"; do
    if { [ -e "$path" ] || [ -L "$path" ]; } && ! is_ours "$path"; then foreign+=("$path"); fi
  done
  if [ ${#foreign[@]} -gt 0 ] && [ "${REPLACE:-}" != 1 ]; then
    for path in "${foreign[@]}"; do
      echo "$0: $path is there already, and this build did not install it" >&2
    done
    echo "$0: nothing installed; to install over them, moving each such file aside to <file>$aside_suffix" \
      "(uninstall puts it back): make install REPLACE=1" >&2
    exit 1
  fi
  for path in "${foreign[@]}"; do
    if [ -e "$path$aside_suffix" ] || [ -L "$path$aside_suffix" ]; then
      echo "$0: nothing installed: $path is in the way, and $path$aside_suffix is taken too" >&2
      exit 1
    fi
  done

  # Directories made by an earlier install into the same place stay ours.
  local dir
  local -a made
  mapfile -t made < <(own_records | awk -F '\t' '$1 == "dir" { print $3 }')
  for dir in "${wanted[@]}"; do
    [ -d "$dir" ] || made+=("$dir")
  done

  local -a asides=()
  for path in "${foreign[@]}"; do
    mv -- "$path" "$path$aside_suffix"
    echo "-- Moved aside: $path -> $path$aside_suffix"
    asides+=("aside	$path$aside_suffix	$path")
  done
  DESTDIR=$destdir cmake --install "$build" --strip

  # Files of an earlier install that this one no longer has stay recorded.
  local -A written=()
  local -a files=()
  for path in "${targets[@]}"; do
    written[$path]=1
    files+=("file	$(checksum "$path")	$path")
  done
  local kind second
  while IFS=$'\t' read -r kind second path; do
    if [ "$kind" = file ] && [ -z "${written[$path]:-}" ]; then files+=("file	$second	$path"); fi
    if [ "$kind" = aside ]; then asides+=("aside	$second	$path"); fi
  done < <(own_records)
  {
    printf '%s\n' "${files[@]}"
    printf '%s\n' "${made[@]}" | grep -Fxf <(printf '%s\n' "${wanted[@]}") | LC_ALL=C sort -ru |
      sed 's|^|dir	-	|' || true
    [ ${#asides[@]} -eq 0 ] || printf '%s\n' "${asides[@]}"
  } | write_record
}

uninstall_tree() {
  if [ ! -f "$record" ]; then
    echo "$0: $record is missing: nothing was installed from this build" >&2
    exit 1
  fi
  local -a lines
  mapfile -t lines < <(own_records)
  if [ ${#lines[@]} -eq 0 ]; then
    echo "$0: nothing was installed below $key from this build; its installs went below:" \
      "$(awk -F '\t' '!/^#/ { print $2 }' "$record" | LC_ALL=C sort -u | paste -sd ' ')" >&2
    exit 1
  fi
  local line kind second path files=0 dirs=0 left=0
  for line in "${lines[@]}"; do
    IFS=$'\t' read -r kind second path <<<"$line"
    [ "$kind" = file ] || continue
    if [ ! -e "$path" ] && [ ! -L "$path" ]; then
      continue
    elif [ -L "$path" ] || [ ! -f "$path" ] || [ "$(checksum "$path")" != "$second" ]; then
      echo "-- Left: $path (not the file the install wrote there)" >&2
      left=$((left + 1))
    else
      rm -f -- "$path"
      echo "-- Removed: $path"
      files=$((files + 1))
    fi
  done
  for line in "${lines[@]}"; do
    IFS=$'\t' read -r kind second path <<<"$line"
    [ "$kind" = aside ] && { [ -e "$second" ] || [ -L "$second" ]; } || continue
    if [ -e "$path" ] || [ -L "$path" ]; then
      echo "-- Left: $second (moved aside by the install; $path is still there)" >&2
      left=$((left + 1))
    else
      mv -- "$second" "$path"
      echo "-- Put back: $second -> $path"
    fi
  done
  # Deepest first: a directory is empty once those below it are gone.
  for line in "${lines[@]}"; do
    IFS=$'\t' read -r kind second path <<<"$line"
    if [ "$kind" = dir ] && [ -d "$path" ] && rmdir -- "$path" 2>/dev/null; then
      echo "-- Removed: $path/"
      dirs=$((dirs + 1))
    fi
  done
  write_record </dev/null
  local summary="removed $files files and $dirs directories below $key"
  [ $left -eq 0 ] || summary+="; left $left, named above"
  echo "$summary"
}

case $action in
  install) install_tree ;;
  uninstall) uninstall_tree ;;
esac
