#!/usr/bin/env bash
# Markdown benchmark: md2html against cmark-gfm and md4c on about 20 MB of
# varied Markdown (throughput, peak memory), then md2html's growth on
# pathological inputs ten times apart in size.
#   run.sh BUILD_DIR   (a Release build configured with -DCVSYNC_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

for tool in /usr/bin/python3 /usr/bin/time cmark-gfm "$build/bench/markdown/md4c_render"; do
  if ! command -v "$tool" >/dev/null; then
    echo "markdown benchmark: $tool is missing (scripts/install-deps.sh bench, and a build with -DCVSYNC_BENCH=ON)" >&2
    exit 1
  fi
done

exec /usr/bin/python3 -B "$here/measure.py" "$build" "$build/bench-markdown"
