#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those missing.
#   install-deps.sh [build|test|bench|deb|root]
# test and bench include the sets before them; deb is build and the
# packaging tools; root is what scripts/fresh-debian.sh needs.
set -euo pipefail
set_name=${1:-test}

# GoogleTest belongs to build: a plain `make` (and so `make install`)
# configures the tests too.
build=(g++ cmake make pkg-config libcurl4-openssl-dev libssl-dev libpugixml-dev zlib1g-dev googletest libgtest-dev libgmock-dev)
test=(clang libclang-rt-dev openssl python3 python3-botocore nginx tzdata
      mandoc groff-base man-db systemd cmark-gfm strace)
# Installed where the system's archive has them: Ubuntu ships chromium as a
# snap only, and the browser test skips without it.
test_optional=(chromium)
bench=(libbenchmark-dev libmd4c-dev libmd4c-html0-dev awscli rclone valgrind time)
deb=(build-essential debhelper dpkg-dev lintian)
root=(debootstrap)

wanted=("${build[@]}") optional=()
case $set_name in
  build) ;;
  test) wanted+=("${test[@]}") optional=("${test_optional[@]}") ;;
  bench) wanted+=("${test[@]}" "${bench[@]}") optional=("${test_optional[@]}") ;;
  deb) wanted+=("${deb[@]}") ;;
  root) wanted=("${root[@]}") ;;
  *) echo "usage: $0 [build|test|bench|deb|root]" >&2; exit 2 ;;
esac

installed() { [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]; }
# grep reads to the end: with -q it could stop apt-cache early, and pipefail
# would count the broken pipe as a miss.
in_archive() { apt-cache policy "$1" 2>/dev/null | grep '^  Candidate: [^(]' >/dev/null; }

missing=()
for pkg in "${wanted[@]}"; do
  installed "$pkg" || missing+=("$pkg")
done
absent=()
for pkg in "${optional[@]}"; do
  installed "$pkg" || absent+=("$pkg")
done
# With only optional packages absent, the package lists are updated only
# when they have one of them, not on every call where the archive has none.
if [ ${#missing[@]} -eq 0 ]; then
  wanted_optional=false
  for pkg in "${absent[@]}"; do in_archive "$pkg" && wanted_optional=true; done
  $wanted_optional || exit 0
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
for pkg in "${absent[@]}"; do
  if in_archive "$pkg"; then
    missing+=("$pkg")
  else
    echo "not in this system's package archive, left out: $pkg" >&2
  fi
done
echo "installing: ${missing[*]}" >&2
# sudo resets the environment: the variable goes on the command itself.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
