#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those missing.
#   install-deps.sh [build|test|bench]   (each set includes the ones before)
set -euo pipefail
set_name=${1:-test}

build=(g++ cmake make pkg-config libcurl4-openssl-dev libssl-dev libpugixml-dev)
test=(googletest libgtest-dev libgmock-dev clang libclang-rt-14-dev openssl python3 python3-botocore nginx-light tzdata)
bench=(libbenchmark-dev cmark-gfm libmd4c-dev libmd4c-html0-dev awscli rclone valgrind time)

wanted=("${build[@]}")
case $set_name in
  build) ;;
  test) wanted+=("${test[@]}") ;;
  bench) wanted+=("${test[@]}" "${bench[@]}") ;;
  *) echo "usage: $0 [build|test|bench]" >&2; exit 2 ;;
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
