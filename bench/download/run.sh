#!/usr/bin/env bash
# Peak memory of one 50 MiB export download, as a multiple of the body size
# (goal: under 2.5, that is one copy of the body held at a time). The curl
# command-line tool, which streams to disk, is measured as the baseline of a
# process that holds no body at all. Then the whole run's peak with the
# largest md export a body may be (large_markdown.sh).
#   run.sh BUILD_DIR   (a Release build configured with -DCVSYNC_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
driver=$build/bench/download/download_driver
source "$root/scripts/stand-ins.sh"
use_scratch_dir

"$root/tests/servers/make_test_ca.sh" "$work/ca" localhost >/dev/null
start_stand_in export /usr/bin/python3 "$root/tests/servers/export_server.py" \
  "$work/ca/server.pem" "$work/ca/server.key"
mkdir "$work/no-authorities"
export SSL_CERT_FILE=$work/ca/ca.pem SSL_CERT_DIR=$work/no-authorities
unset HTTPS_PROXY https_proxy

size=$((50 * 1024 * 1024))
status=0
ratio=""
# measure NAME COMMAND...: runs the command, checks the stored file, prints a
# row and leaves the peak RSS over the body size in $ratio.
measure() {
  local name=$1
  shift
  rm -rf "$work/out"
  mkdir -p "$work/out"
  /usr/bin/time -f %M -o "$work/rss" "$@"
  local stored
  stored=$(stat -c %s "$work/out/en-new.bin")
  if [ "$stored" != "$size" ]; then
    echo "$name: stored $stored bytes, expected $size" >&2
    status=1
  fi
  local rss_kib
  rss_kib=$(tail -n1 "$work/rss")
  ratio=$(awk -v r="$rss_kib" -v s="$size" 'BEGIN { printf "%.2f", r * 1024 / s }')
  printf '%-36s %9d %13.1f %9s\n' "$name" $((size >> 20)) "$(awk -v r="$rss_kib" 'BEGIN { print r / 1024 }')" "$ratio"
}

printf '%-36s %9s %13s %9s\n' case "body MiB" "peak RSS MiB" RSS/body
for doc in "big-$size" "bigz-$size"; do
  name="downloader, Content-Length known"
  [[ $doc == bigz-* ]] && name="downloader, gzip, length unknown"
  measure "$name" "$driver" "localhost:$port" "$doc" bin "$work/out" en
  if awk -v r="$ratio" 'BEGIN { exit !(r >= 2.5) }'; then
    echo "$name: peak RSS is $ratio times the body, goal is under 2.5" >&2
    status=1
  fi
done
measure "curl tool (streams to disk)" curl -sS --cacert "$work/ca/ca.pem" \
  -o "$work/out/en-new.bin" "https://localhost:$port/document/d/big-$size/export?format=bin"
echo
bash "$root/bench/download/large_markdown.sh" "$build" || status=1
exit $status
