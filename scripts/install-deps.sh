#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those missing.
#   install-deps.sh [build|test|bench|deb]
# test and bench include the sets before them; deb is build and the
# packaging tools.
set -euo pipefail
set_name=${1:-test}

# GoogleTest belongs to build: a plain `make` (and so `make install`)
# configures the tests too.
build=(g++ cmake make pkg-config libcurl4-openssl-dev libssl-dev libpugixml-dev zlib1g-dev googletest libgtest-dev libgmock-dev)
test=(clang libclang-rt-14-dev openssl python3 python3-botocore nginx-light tzdata
      mandoc groff-base man-db systemd cmark-gfm chromium strace)
bench=(libbenchmark-dev libmd4c-dev libmd4c-html0-dev awscli rclone valgrind time)
deb=(debhelper dpkg-dev lintian)

wanted=("${build[@]}")
case $set_name in
  build) ;;
  test) wanted+=("${test[@]}") ;;
  bench) wanted+=("${test[@]}" "${bench[@]}") ;;
  deb) wanted+=("${deb[@]}") ;;
  *) echo "usage: $0 [build|test|bench|deb]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
