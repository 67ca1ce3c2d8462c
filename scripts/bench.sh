#!/usr/bin/env bash
# Runs every benchmark under bench/ (each folder's run.sh) against a Release
# build, printing one table per benchmark.
#   bench.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
status=0
for runner in bench/*/run.sh; do
  [ -f "$runner" ] || continue
  echo "== ${runner%/run.sh}"
  bash "$runner" "$build" || status=1
done
exit $status
