#!/usr/bin/env bash
# Runs the README's commands in a fresh Debian root file system, as a new
# user of that release would: as root, only what the README says to install
# first; then, as a normal user with sudo, `make` and the given targets.
#   fresh-debian.sh RELEASE [TARGET...]      (as root; targets default to test)
# e.g. `fresh-debian.sh trixie`, `fresh-debian.sh bookworm demo deb`.
#
# The root is made by debootstrap from the package archive this machine's
# apt uses (CVSYNC_DEBIAN_MIRROR overrides it), in a scratch directory that
# is removed at the end. The base system and every package downloaded are
# kept in CVSYNC_ROOT_CACHE (default ~/.cache/cvsync-roots) for the next
# run, which brings the base up to date with the archive before it starts;
# CVSYNC_ROOT_CACHE= (empty) keeps nothing. Everything runs in a mount and
# PID namespace of its own: the mounts and every process started inside end
# with it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

# The commands a new user runs; they must work with a user's PATH.
readonly user=tester first_packages=(make git sudo)

inside() {  # ROOT RELEASE TARGET... : in the new namespaces
  local root=$1 release=$2; shift 2
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount -t tmpfs -o mode=755 tmpfs "$root/run"
  if [ -n "$cache" ]; then
    mkdir -p "$cache/debs-$release"
    mount --bind "$cache/debs-$release" "$root/var/cache/apt/archives"
  fi
  cp /etc/resolv.conf "$root/etc/resolv.conf"

  # As root: the system brought up to date, and what the README says to
  # install before the first command; then the user, with sudo.
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 /bin/sh -euc '
      user=$1; shift
      mkdir -p /var/lib/apt/lists/partial /var/cache/apt/archives/partial
      chown _apt:root /var/lib/apt/lists/partial /var/cache/apt/archives/partial
      # The installer names the machine in /etc/hosts; sudo looks it up.
      grep -qw "$(cat /etc/hostname)" /etc/hosts || echo "127.0.1.1 $(cat /etc/hostname)" >> /etc/hosts
      apt-get update -qq
      apt-get dist-upgrade -y -qq >/dev/null
      apt-get install -y -qq --no-install-recommends "$@" >/dev/null
      apt-get autoclean -qq >/dev/null
      id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash --groups sudo "$user"
      echo "$user ALL=(ALL) NOPASSWD: ALL" > "/etc/sudoers.d/$user"
      chmod 440 "/etc/sudoers.d/$user"' sh "$user" "${first_packages[@]}"

  # The checkout in the user's home, and the JSON corpus beside it,
  # read-only, where the tests look for it.
  local home=$root/home/$user
  mkdir -p "$home/cvsync"
  tar -C "$repo" -cf - --exclude=./.git --exclude='./build*' --exclude=./.demo \
    --exclude=./node_modules --exclude='./*.deb' . | tar -C "$home/cvsync" -xf -
  chroot "$root" chown -R "$user:$user" "/home/$user/cvsync"
  if [ -d "$repo/../shared/json-suite" ]; then
    mkdir -p "$home/shared/json-suite"
    mount --bind -o ro "$repo/../shared/json-suite" "$home/shared/json-suite"
  fi

  # A login shell: the user's own PATH and environment, nothing of ours.
  local commands="cd ~/cvsync && make"
  for target in "$@"; do commands+=" && make $target"; done
  echo "== Debian $(cat "$root/etc/debian_version") as $user: $commands" >&2
  chroot "$root" /usr/bin/env -i TERM=dumb /bin/su --login "$user" -c "$commands"
}

if [ "${1:-}" = --inside ]; then
  shift
  cache=$CVSYNC_INSIDE_CACHE
  inside "$@"
  exit
fi

[ $# -ge 1 ] || { echo "usage: $0 RELEASE [TARGET...]" >&2; exit 2; }
release=$1; shift
[ $# -ge 1 ] || set -- test
[ "$(id -u)" -eq 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 1; }
"$repo/scripts/install-deps.sh" root

# The archive of this machine's own release in its apt sources, and the
# security archive beside it.
archive_uri() {  # SUITE
  local suite=$1 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v s="$suite" '$1 == "deb" { i = 2; if ($2 ~ /^\[/) while ($i !~ /\]$/) i++; if ($2 ~ /^\[/) i++;
                         if ($(i + 1) == s) { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" }
      { uri = ""; hit = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/) { split($i, w, /[ \t]+/); uri = w[2] }
          if ($i ~ /^Suites:/) { n = split($i, w, /[ \t]+/); for (j = 2; j <= n; j++) if (w[j] == s) hit = 1 }
        }
        if (hit && uri != "") { print uri; exit } }' "$file"
  done
}
host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=${CVSYNC_DEBIAN_MIRROR:-$(archive_uri "$host_release" | head -n 1)}
mirror=${mirror:-http://deb.debian.org/debian}
security=$(archive_uri "$host_release-security" | head -n 1)
security=${security:-${mirror%/debian}/debian-security}
arch=$(dpkg --print-architecture)

cache=${CVSYNC_ROOT_CACHE-${HOME:-/root}/.cache/cvsync-roots}
root=$(mktemp -d "${TMPDIR:-/var/tmp}/cvsync-$release.XXXXXX")
cleanup() { rm -rf --one-file-system "$root"; }
trap cleanup EXIT

base=${cache:+$cache/$release-$arch.tar}
if [ -n "$base" ] && [ -f "$base" ]; then
  tar -C "$root" -xf "$base"
else
  debs=()
  [ -z "$cache" ] || { mkdir -p "$cache/debs-$release"; debs=(--cache-dir="$cache/debs-$release"); }
  echo "== debootstrap $release from $mirror" >&2
  debootstrap --arch="$arch" "${debs[@]}" "$release" "$root" "$mirror" >"$root.log" 2>&1 ||
    { tail -n 20 "$root.log" >&2; rm -f "$root.log"; exit 1; }
  rm -f "$root.log"
  cat > "$root/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: $release $release-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: $release-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  rm -f "$root/etc/apt/sources.list"
  if [ -n "$base" ]; then
    rm -f "$root"/var/cache/apt/archives/*.deb
    tar -C "$root" -cf "$base.new" . && mv "$base.new" "$base"
  fi
fi

chmod 755 "$root"  # mktemp's 0700 would lock the user out of /
CVSYNC_INSIDE_CACHE=$cache unshare --mount --pid --fork --kill-child --propagation private \
  "$0" --inside "$root" "$release" "$@"
